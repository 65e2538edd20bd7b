// The plain bulletin: four panels of the chart in plain text.
#pragma once

#include <cstdint>

#include "chart/glyphs.h"

// Each deliverable plots its plain chart with its own glyphs.
extern GlyphSet PlainGlyphs;

void WritePlainBulletin();
void WritePlainPanel(std::int16_t PanelStart);
void WritePlainSeparator();
