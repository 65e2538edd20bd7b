// The text surface both bulletins draw a 6-hour panel into.
#pragma once

#include <array>
#include <cstdint>

#include "chart/glyphs.h"
#include "dos/short_string.h"

using CanvasRow = ShortString<80>;

constexpr std::size_t CanvasRows = 20;
constexpr std::size_t AxisRow = 18;
constexpr std::array<std::int16_t, 4> PanelStarts{0, 6, 12, 18};

extern std::array<CanvasRow, CanvasRows> ChartCanvas;

void ResetPlainCanvas();
void ResetColorCanvas();
// Row 18: the hours PanelStart to PanelStart + 6.
void BuildAxisLine(std::int16_t PanelStart);
// Bars of columns FirstColumn to 60 into rows 1 to 16, from UsageBins and
// DaysFound (which must be at least 1).
void PlotPanel(std::int16_t PanelStart, const GlyphSet& glyphs, std::int16_t FirstColumn);
void AddLabelsAndLegend(bool EmptyRow17);
