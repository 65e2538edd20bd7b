/*
 * Collects environment entries in a fixed buffer, kept zero-terminated after each addition.
 */
#include "dos/environment_copy.h"

#include <array>
#include <cstddef>

namespace {
std::array<char, 32768> Block{};
std::size_t Length = 0;  // the bytes before the final zero
}  // namespace

void ClearEnvironmentCopy() {
  Length = 0;
  Block[0] = '\0';
}

void AddEnvironmentEntry(std::string_view entry) {
  // The 2 is for the entry's own zero and the block's final one: an empty block still takes 32766
  // bytes.
  if (entry.empty() || Length + entry.size() + 2 > Block.size()) return;
  for (char c : entry) Block[Length++] = c;
  Block[Length++] = '\0';
  Block[Length] = '\0';
}

unsigned char EnvironmentCopyByte(std::uint16_t offset) {
  return offset < Length ? static_cast<unsigned char>(Block[offset]) : 0;
}

std::string_view EnvironmentCopyText() { return {Block.data(), Length}; }
