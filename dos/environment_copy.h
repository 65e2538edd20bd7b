// A copy of the environment block, for hosts that hand a program its
// environment as separate entries (Linux, Windows) rather than as DOS's
// block: NAME=value entries in their order, each ended by a zero byte, the
// block by an empty entry, at most 32 KiB as on DOS.
#pragma once

#include <cstdint>
#include <string_view>

void ClearEnvironmentCopy();
// Adds one entry; an empty one (it would end the block early) or one that
// no longer fits is left out whole.
void AddEnvironmentEntry(std::string_view entry);
// The byte at offset; 0 past the end, so a scan always meets an end.
unsigned char EnvironmentCopyByte(std::uint16_t offset);
// The entries and their zero bytes, without the final empty entry.
std::string_view EnvironmentCopyText();
