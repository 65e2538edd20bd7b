/*
 * Tests a name against the DOS 8.3 form by cutting it at the first dot, checking both halves and
 * then each character.
 */
#include "dos/short_name.h"

bool IsOneOf(char c, std::string_view set) {
  for (char member : set)
    if (c == member) return true;
  return false;
}

std::size_t FindFirstOf(std::string_view text, std::string_view set) {
  std::size_t at = 0;
  while (at < text.size() && !IsOneOf(text[at], set)) ++at;
  return at;
}

bool IsShortDosName(std::string_view name) {
  const std::size_t dot = FindFirstOf(name, ".");
  const std::string_view stem = Head(name, dot);
  // A trailing dot leaves an empty extension, so ABC. passes; A.B.C fails below because its
  // extension B.C holds another dot.
  const std::string_view extension = dot == name.size() ? std::string_view{} : Tail(name, dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3 || FindFirstOf(extension, ".") != extension.size())
    return false;
  for (char c : name) {
    if (c == '.') continue;
    if (static_cast<unsigned char>(c) <= 0x20 || IsOneOf(c, "\"*+,/:;<=>?[\\]|")) return false;
  }
  return true;
}
