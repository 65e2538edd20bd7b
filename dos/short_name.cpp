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
  const std::string_view extension = dot == name.size() ? std::string_view{} : Tail(name, dot + 1);
  if (stem.empty() || stem.size() > 8 || extension.size() > 3 || FindFirstOf(extension, ".") != extension.size())
    return false;
  for (char c : name) {
    if (c == '.') continue;
    if (static_cast<unsigned char>(c) <= 0x20 || IsOneOf(c, "\"*+,/:;<=>?[\\]|")) return false;
  }
  return true;
}

bool IsDosDeviceName(std::string_view name) {
  const std::string_view stem = Head(name, FindFirstOf(name, "."));
  // Each device's name in four places, blank-padded; # takes a digit 1 to 9.
  static constexpr char Devices[] = "CON PRN AUX NUL COM#LPT#";
  if (stem.size() < 3 || stem.size() > 4) return false;
  for (std::size_t device = 0; device < sizeof Devices - 1; device += 4) {
    bool same = true;
    for (std::size_t i = 0; i < 4 && same; ++i) {
      const char want = Devices[device + i];
      const char c = i < stem.size() ? stem[i] : ' ';
      const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      same = want == '#' ? upper >= '1' && upper <= '9' : upper == want;
    }
    if (same) return true;
  }
  return false;
}
