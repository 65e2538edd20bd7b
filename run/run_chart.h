// The run driver: banner, setup checks, aggregation, bulletins, outcome.
#pragma once

#include <cstdint>
#include <string_view>

#include "chart/glyphs.h"

extern bool RunOk;

// What sets one deliverable apart from the other.
struct Deliverable {
  std::string_view bannerLines[2];
  std::int16_t bannerLineCount;
  const GlyphSet& plainGlyphs;
};

// The program entry; returns the exit code.
std::uint8_t RunProgram(const Deliverable& deliverable, int argumentCount, char** arguments);

void RunChart();
bool LogFilePresent();
