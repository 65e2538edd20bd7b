// DOS text files: read line by line, or created, written, flushed, closed.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "dos/short_string.h"

constexpr unsigned char EndOfFileMark = 0x1A;

struct TextInput {
  int handle = -1;
  std::array<unsigned char, 128> buffer{};
  std::size_t position = 0;
  std::size_t filled = 0;
  bool exhausted = false;
};

// Each returns 0 or a DOS error number.
int OpenTextInput(TextInput& file, std::string_view dosName);
// A line ends at CR with one optional LF; a lone LF is an ordinary
// character. The first 80 characters are kept, the rest of the line skipped.
int ReadTextLine(TextInput& file, ShortString<80>& line);
// True when no byte is left or the next one is the end-of-file mark.
int TextInputAtEnd(TextInput& file, bool& atEnd);
int CloseTextInput(TextInput& file);

// An output file is written under a temporary name in its own directory and
// renamed over its real name only when it is complete, so a failed run
// never leaves a cut-off file where a good one stood.
struct TextOutput {
  int handle = -1;
  std::array<char, 1024> buffer{};
  std::size_t used = 0;
  std::string hostPath;
  std::string temporaryPath;
};

int CreateTextOutput(TextOutput& file, std::string_view dosName);
int WriteTextOutput(TextOutput& file, std::string_view bytes);
// Writes out what is buffered and syncs it to disk.
int FlushTextOutput(TextOutput& file);
// Closes, puts the file in place under its name, and syncs the directory.
int CloseTextOutput(TextOutput& file);

// Removes the temporary file of an output not yet closed; for the stop on
// a run-time error.
void DiscardPendingOutput();
