/*
 * Defines the bar characters; Byte's cast lets codes above 127 stand in braces where char is
 * signed.
 */
#include "chart/glyphs.h"

namespace {
constexpr char Byte(unsigned char value) { return static_cast<char>(value); }
}  // namespace

const GlyphSet AsciiGlyphs{'#', '#', ',', '*', '*', ';'};
const GlyphSet BlockGlyphs{Byte(0xDB), Byte(0xDC), ',', Byte(0xBA), Byte(0xD2), ';'};
const GlyphSet ColorGlyphs{Byte(0xDB), Byte(0xDC), ' ', Byte(0xB0), Byte(0xB0), ' '};
