// DOS text files: read line by line, or created, written, flushed, closed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dos/host.h"
#include "dos/short_string.h"

constexpr unsigned char EndOfFileMark = 0x1A;

struct TextInput {
  DosHandle handle;
  std::array<unsigned char, 4096> buffer{};  // large blocks: a long file is read in few calls
  std::uint16_t position = 0;
  std::uint16_t filled = 0;
  bool exhausted = false;
};

// Opens read-only (DOS open mode 0).
DosError OpenTextInput(TextInput& file, std::string_view name);
// A line ends at CR with one optional LF; a lone LF is an ordinary
// character. The first 80 characters are kept, the rest of the line skipped.
DosError ReadTextLine(TextInput& file, ShortString<80>& line);
// True when no byte is left or the next one is the end-of-file mark.
DosError TextInputAtEnd(TextInput& file, bool& atEnd);
DosError CloseTextInput(TextInput& file);

// An output file replaces the file of its name only once it is whole, so
// a failed run never leaves a cut-off file where a good one stood. It is
// written in blocks of DOS's 1 KiB, or larger where the host has room.
#ifndef HOURPLOT_TEXT_BLOCK
#define HOURPLOT_TEXT_BLOCK 1024
#endif
struct TextOutput {
  DosHandle handle;
  std::array<char, HOURPLOT_TEXT_BLOCK> buffer{};
  std::uint16_t used = 0;
};

// Whether an output of this name can be created at all; asked of every
// output before the first is created, so a bad name replaces none.
DosError CheckTextOutputName(std::string_view name);
// Access denied (5) when the output would replace the file input names:
// a run never writes over what it has read.
DosError CheckOutputIsNotInput(std::string_view output, std::string_view input);
DosError CreateTextOutput(TextOutput& file, std::string_view name);
DosError WriteTextOutput(TextOutput& file, std::string_view bytes);
// Writes out what is buffered and commits it to the disk.
DosError FlushTextOutput(TextOutput& file);
// Closes and puts the file in place under its name.
DosError CloseTextOutput(TextOutput& file);
