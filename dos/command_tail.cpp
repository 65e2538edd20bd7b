/*
 * Records each word as a position in the one stored tail, so the views handed out are not copies
 * and a later split changes what they show.
 */
#include "dos/command_tail.h"

#include <array>

namespace {

// A tail of 255 bytes holds at most 128 words.
struct Word {
  std::uint8_t start = 0;
  std::uint8_t length = 0;
};

ShortString<255> Tail;
std::array<Word, 128> Words;
std::int16_t WordCount = 0;

// The cast keeps bytes from 0x80 up, negative where char is signed, from counting as separators.
bool IsWordSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

void SplitCommandTail(std::string_view tail) {
  Tail.Assign(tail);
  WordCount = 0;
  std::size_t position = 0;
  const std::size_t length = Tail.Length();
  for (;;) {
    while (position < length && IsWordSeparator(Tail.text[position])) ++position;
    if (position == length) break;
    std::size_t end = position;
    while (end < length && !IsWordSeparator(Tail.text[end])) ++end;
    // For " /a b" this stores {1, 2}, then {4, 1}.
    Words[static_cast<std::size_t>(WordCount++)] = {static_cast<std::uint8_t>(position),
                                                    static_cast<std::uint8_t>(end - position)};
    position = end;
  }
}

std::int16_t CommandWordCount() { return WordCount; }

std::string_view CommandWord(std::int16_t number) {
  if (number < 1 || number > WordCount) return {};
  const Word& word = Words[static_cast<std::size_t>(number - 1)];
  return {Tail.text.data() + word.start, word.length};
}
