// The run driver: banner, setup checks, aggregation, bulletins, outcome.
#pragma once

#include <string_view>

#include "chart/glyphs.h"

extern bool RunOk;

// What sets one deliverable apart from the other.
struct Deliverable {
  std::string_view bannerLines[2];
  int bannerLineCount;
  const GlyphSet& plainGlyphs;
};

// The program entry; returns the exit code.
int RunProgram(const Deliverable& deliverable, int argumentCount, char** arguments, char** environment);

void RunChart();
bool LogFilePresent();
