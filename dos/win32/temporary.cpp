/*
 * Makes and recognises the names of the host's own files beside a bulletin, working on characters
 * alone. The maker writes upper-case hex and the two tests fold case, so a name made here is known
 * again in any case.
 */
#include "dos/win32/temporary.h"

#include <cstring>

#include "dos/ascii.h"

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

}  // namespace

std::string_view DirectoryOf(std::string_view name) { return name.substr(0, LastLevelStart(name)); }

// A directory of a DOS name (79 characters at most) and a leaf of 12
// always fit.
void JoinName(std::string_view directory, std::string_view leaf, HostName& joined) {
  std::memcpy(joined.data(), directory.data(), directory.size());
  std::memcpy(joined.data() + directory.size(), leaf.data(), leaf.size());
  joined[directory.size() + leaf.size()] = '\0';
}

void MakeTemporaryName(std::string_view directory, unsigned number, HostName& temporary) {
  char leaf[] = "~HP0000.TMP";
  // The digits are filled from the right, four bits at a time: 0x1A2B gives ~HP1A2B.TMP. Numbers
  // 65536 apart give the same name.
  for (std::size_t digit = 6; digit >= 3; --digit, number >>= 4) leaf[digit] = Hex[number & 15U];
  JoinName(directory, leaf, temporary);
}

bool IsTemporaryName(std::string_view leaf) {
  constexpr std::string_view Pattern = "~HP????.TMP";
  if (leaf.size() != Pattern.size()) return false;
  for (std::size_t i = 0; i < leaf.size(); ++i) {
    const char c = UpperAscii(leaf[i]);
    // strchr also finds the zero that ends Hex, so a zero byte in the leaf has to be ruled out by
    // itself.
    if (Pattern[i] == '?' ? std::strchr(Hex, c) == nullptr || c == '\0' : c != Pattern[i]) return false;
  }
  return true;
}

bool IsLockFileName(std::string_view leaf) {
  if (leaf.size() != LockFileName.size()) return false;
  for (std::size_t i = 0; i < leaf.size(); ++i)
    if (UpperAscii(leaf[i]) != LockFileName[i]) return false;
  return true;
}
