// A text of single-byte characters with a declared maximum length, as the
// board's own tools keep them: positions count from 1, and assigning or
// appending past the maximum keeps only what fits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t Capacity>
struct ShortString {
  static_assert(Capacity > 0 && Capacity <= 255);

  std::array<char, Capacity> text{};
  std::size_t length = 0;

  ShortString() = default;
  ShortString(std::string_view value) { Assign(value); }  // NOLINT: converts like the original

  void Clear() { length = 0; }
  void Assign(std::string_view value) {
    length = 0;
    Append(value);
  }
  void Append(std::string_view value) {
    for (char c : value) Append(c);
  }
  void Append(char c) {
    if (length < Capacity) text[length++] = c;
  }
  // Puts text in front, cutting at the maximum.
  void Prepend(std::string_view value) {
    ShortString joined(value);
    joined.Append(View());
    *this = joined;
  }
  void Truncate(std::size_t newLength) {
    if (newLength < length) length = newLength;
  }

  std::size_t Length() const { return length; }
  bool Empty() const { return length == 0; }
  char At(std::size_t position) const { return text[position - 1]; }
  void Put(std::size_t position, char c) {
    if (position >= 1 && position <= length) text[position - 1] = c;
  }
  char Last() const { return text[length - 1]; }
  // Characters first to last (1-based, inclusive); a range past the end
  // yields what exists.
  std::string_view Slice(std::size_t first, std::size_t last) const {
    if (first > length || first > last) return {};
    if (last > length) last = length;
    return {text.data() + first - 1, last - first + 1};
  }
  std::string_view View() const { return {text.data(), length}; }
};

// Appends a number in its shortest decimal form.
template <std::size_t Capacity>
void AppendDecimal(ShortString<Capacity>& text, std::int32_t number) {
  std::array<char, 11> digits{};
  std::size_t count = 0;
  auto rest = static_cast<std::uint32_t>(number < 0 ? -static_cast<std::int64_t>(number) : number);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (number < 0) text.Append('-');
  while (count > 0) text.Append(digits[--count]);
}
