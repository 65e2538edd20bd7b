// ASCII letters, as DOS compares names and settings: only a to z have a
// case; every other byte is its own upper case.
#pragma once

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
