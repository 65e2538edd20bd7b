/*
 * Checks DOS names and takes them apart by scanning the caller's text, without allocating. Views
 * that DosDeviceOf returns point into that text, so they last only as long as it does.
 */
#include "dos/dos_name.h"

#include "dos/ascii.h"

DosError MakeDosName(std::string_view text, DosName& name) {
  // Emptiness is tested first because back() needs a character; the length limit leaves room for
  // the closing zero. A refused text leaves name untouched.
  if (text.empty() || text.size() > MaxDosNameLength || IsDosSeparator(text.back())) return PathNotFound;
  for (std::size_t i = 0; i < text.size(); ++i) name.text[i] = text[i];
  name.length = static_cast<std::uint8_t>(text.size());
  name.text[name.length] = '\0';
  return NoError;
}

namespace {

// Only text is folded, so upper must already be in capitals.
bool SameLetters(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (UpperAscii(text[i]) != upper[i]) return false;
  return true;
}

}  // namespace

bool HasDosWildcard(std::string_view name) {
  for (char c : name)
    if (c == '*' || c == '?') return true;
  return false;
}

std::size_t LastLevelStart(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && !IsDosSeparator(name[start - 1]) && name[start - 1] != ':') --start;
  return start;
}

std::string_view DosDeviceOf(std::string_view name) {
  const std::size_t start = LastLevelStart(name);
  // Spans built by hand: substr may throw, and the core has nothing to
  // catch it with.
  std::size_t end = start;
  while (end < name.size() && name[end] != '.') ++end;
  const std::string_view base(name.data() + start, end - start);
  for (std::string_view device : {"CON", "NUL", "AUX", "PRN"})
    if (SameLetters(base, device)) return base;
  // For C:\X\com1.txt the base is com1, which matches; COM0 and COM10 do not.
  const std::string_view prefix(base.data(), base.size() < 3 ? base.size() : 3);
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
      (SameLetters(prefix, "COM") || SameLetters(prefix, "LPT")))
    return base;
  return {};
}
