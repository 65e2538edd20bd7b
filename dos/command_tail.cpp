#include "dos/command_tail.h"

#include <string>

namespace {

std::string CommandTail;

bool IsWordSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Word number (from 1) of the tail; returns false past the last.
bool FindWord(int number, std::string_view& word) {
  std::size_t position = 0;
  for (int found = 0;;) {
    while (position < CommandTail.size() && IsWordSeparator(CommandTail[position])) ++position;
    if (position == CommandTail.size()) return false;
    std::size_t end = position;
    while (end < CommandTail.size() && !IsWordSeparator(CommandTail[end])) ++end;
    if (++found == number) {
      word = std::string_view(CommandTail).substr(position, end - position);
      return true;
    }
    position = end;
  }
}

}  // namespace

void SetCommandTail(int argumentCount, char** arguments) {
  CommandTail.clear();
  for (int i = 1; i < argumentCount; ++i) {
    if (i > 1) CommandTail.push_back(' ');
    CommandTail.append(arguments[i]);
  }
}

void SetCommandTail(std::string_view tail) { CommandTail.assign(tail); }

int ParamCount() {
  int count = 0;
  std::string_view word;
  while (FindWord(count + 1, word)) ++count;
  return count;
}

ShortString<255> ParamStr(int number) {
  std::string_view word;
  if (!FindWord(number, word)) return {};
  return ShortString<255>(word);
}
