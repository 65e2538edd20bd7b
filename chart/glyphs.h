// The characters a chart plots its bars with.
#pragma once

struct GlyphSet {
  char full;
  char half;
  char base;
  char hourFull;
  char hourHalf;
  char hourBase;
};

extern const GlyphSet AsciiGlyphs;  // plain chart of hourplot
extern const GlyphSet BlockGlyphs;  // plain chart of hourplot21, code page 437
extern const GlyphSet ColorGlyphs;  // colour chart of both
