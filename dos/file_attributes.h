// DOS's file attribute bits, which Windows keeps with the same values.
#pragma once

#include <cstdint>

#include "dos/host.h"

constexpr std::uint8_t ReadOnlyAttribute = 0x01;
constexpr std::uint8_t HiddenAttribute = 0x02;
constexpr std::uint8_t SystemAttribute = 0x04;
constexpr std::uint8_t VolumeAttribute = 0x08;
constexpr std::uint8_t DirectoryAttribute = 0x10;
constexpr std::uint8_t ArchiveAttribute = 0x20;

// "attributes RHSAD", in that order, or "attributes none", as the
// checker's report gives them.
void DescribeAttributes(std::uint32_t attributes, HostEntryFacts& facts);

// A fix in the words a sysop types at a DOS or Windows prompt.
std::string_view DosFixText(HostFix fix);
