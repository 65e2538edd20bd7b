/*
 * Holds one environment block for the whole process and looks values up in it.
 * LoadEnvironmentBlock joins the separate entries and passes them to SetEnvironmentBlock, which
 * replaces the shared string that both lookups read.
 */
#include "dos/environment.h"

namespace {
std::string EnvironmentBytes(1, '\0');
}

void SetEnvironmentBlock(std::string_view block) {
  EnvironmentBytes.assign(block);
  // The first zero ends an entry the caller left open, the second is the empty entry; the search
  // below relies on finding a zero after each entry.
  EnvironmentBytes.push_back('\0');
  EnvironmentBytes.push_back('\0');
}

std::string MakeEnvironmentBlock(std::initializer_list<std::string_view> entries) {
  std::string block;
  for (std::string_view entry : entries) {
    block.append(entry);
    block.push_back('\0');
  }
  block.push_back('\0');
  return block;
}

void LoadEnvironmentBlock(char** environment) {
  std::string block;
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    // An empty entry would end the block early; DOS cannot hold one.
    if (**entry == '\0') continue;
    block.append(*entry);
    block.push_back('\0');
  }
  block.push_back('\0');
  SetEnvironmentBlock(block);
}

unsigned char EnvironmentByte(std::size_t offset) {
  if (offset >= EnvironmentBytes.size()) return 0;
  return static_cast<unsigned char>(EnvironmentBytes[offset]);
}

bool FindEnvironmentValue(std::string_view name, std::string& value) {
  std::size_t start = 0;
  while (start < EnvironmentBytes.size() && EnvironmentBytes[start] != '\0') {
    std::size_t end = EnvironmentBytes.find('\0', start);
    std::string_view entry(EnvironmentBytes.data() + start, end - start);
    // The size test keeps the index of '=' in range. Looking for PATH, PATHX=1 fails at the '=',
    // while PATH= matches with an empty value.
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') {
      value.assign(entry.substr(name.size() + 1));
      return true;
    }
    start = end + 1;
  }
  return false;
}
