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
  ShortString(std::string_view value) { Assign(value); }  // NOLINT: any text converts, cut to the maximum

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

// Appends a number in a base up to 10, in at least width digits (zeros in
// front).
template <std::size_t Capacity>
void AppendNumber(ShortString<Capacity>& text, std::uint32_t number, std::uint8_t base = 10, std::uint8_t width = 1) {
  std::array<char, 11> digits{};  // 2^32 - 1 in octal
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % base);
    number /= base;
  } while (number != 0 && count < digits.size());
  while (count < width && count < digits.size()) digits[count++] = '0';
  while (count > 0) text.Append(digits[--count]);
}

// Appends a number in its shortest decimal form.
template <std::size_t Capacity>
void AppendDecimal(ShortString<Capacity>& text, std::int32_t number) {
  if (number < 0) text.Append('-');
  AppendNumber(text, static_cast<std::uint32_t>(number < 0 ? -static_cast<std::int64_t>(number) : number));
}
