// What DOS makes of a file name (one level, no directory).
#pragma once

#include <string_view>

// The first count characters of text, and text from position from on
// (both cut to what exists): string_view's substr would throw, and so
// would pull in the C++ library.
constexpr std::string_view Head(std::string_view text, std::size_t count) {
  return {text.data(), count < text.size() ? count : text.size()};
}
constexpr std::string_view Tail(std::string_view text, std::size_t from) {
  return from < text.size() ? std::string_view(text.data() + from, text.size() - from) : std::string_view{};
}

// True when c is one of set. (Loops of their own: the DOS build has no
// C library to search with.)
bool IsOneOf(char c, std::string_view set);
// The position of the first of set in text, or text's size.
std::size_t FindFirstOf(std::string_view text, std::string_view set);

// At most 8 characters, then at most one dot and 3 more, none of the
// characters DOS refuses or takes as a pattern.
bool IsShortDosName(std::string_view name);
