/*
 * Draws one 6-hour panel into ChartCanvas, which both bulletins share and overwrite panel by
 * panel. The order of calls matters: a reset lays the background, BuildAxisLine and PlotPanel draw
 * over it, and AddLabelsAndLegend comes last, because it prepends text and so shifts the columns
 * that PlotPanel counts from 1. Nothing here writes to a file.
 */
#include "chart/canvas.h"

#include "usage/aggregate.h"

std::array<CanvasRow, CanvasRows> ChartCanvas;

namespace {

constexpr char Byte(unsigned char value) { return static_cast<char>(value); }

void AppendRepeated(CanvasRow& row, char c, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) row.Append(c);
}

// A frame line: corner, eleven runs of four double lines each closed by a
// junction (the two kinds alternating), four more, corner.
void SetFrameLine(CanvasRow& row, char leftCorner, char halfHour, char hour, char rightCorner) {
  // 6 blanks, a corner, 55, 4, a corner and 3 blanks make 70, as long as a 64-character colour row
  // once its 6-character label is prepended, so corners and sides line up.
  row.Clear();
  AppendRepeated(row, ' ', 6);
  row.Append(leftCorner);
  for (int group = 0; group < 11; ++group) {
    AppendRepeated(row, Byte(0xCD), 4);
    row.Append(group % 2 == 0 ? halfHour : hour);
  }
  AppendRepeated(row, Byte(0xCD), 4);
  row.Append(rightCorner);
  AppendRepeated(row, ' ', 3);
}

// Six hour groups of a mark and nine fill characters, then 8 blanks.
void SetHourRow(CanvasRow& row, char mark, char fill) {
  row.Clear();
  for (int hour = 0; hour < 6; ++hour) {
    row.Append(mark);
    AppendRepeated(row, fill, 9);
  }
  AppendRepeated(row, ' ', 8);
}

}  // namespace

void ResetPlainCanvas() {
  for (auto& row : ChartCanvas) {
    row.Clear();
    AppendRepeated(row, ' ', 68);
  }
  SetHourRow(ChartCanvas[1], ':', '`');
  SetHourRow(ChartCanvas[16], ';', ',');
  for (std::size_t row : {5U, 9U, 13U})
    for (std::size_t position = 1; position <= 56; position += 5) ChartCanvas[row].Put(position, '`');
}

void ResetColorCanvas() {
  const char side = Byte(0xBA);
  for (auto& row : ChartCanvas) {
    row.Clear();
    // The sides stand in columns 1 and 61; a plot begun in column 1 would overwrite the left one.
    row.Append(side);
    AppendRepeated(row, ' ', 59);
    row.Append(side);
    AppendRepeated(row, ' ', 3);
  }
  SetFrameLine(ChartCanvas[0], Byte(0xC9), Byte(0xD1), Byte(0xCB), Byte(0xBB));
  SetFrameLine(ChartCanvas[17], Byte(0xC8), Byte(0xCF), Byte(0xCA), Byte(0xBC));
  for (std::size_t row : {5U, 9U, 13U})
    for (std::size_t position = 6; position <= 56; position += 5) ChartCanvas[row].Put(position, Byte(0xFA));
  ChartCanvas[19].Clear();
  AppendRepeated(ChartCanvas[19], ' ', 71);
}

void BuildAxisLine(std::int16_t PanelStart) {
  CanvasRow& axis = ChartCanvas[AxisRow];
  axis.Assign("  ");
  // Each label takes 10 characters, as wide as an hour's 10 bins; the line is 2 + 70 + 6 = 78 long
  // and fits the row's 80.
  for (std::int16_t hour = PanelStart; hour <= PanelStart + 6; ++hour) {
    axis.Append("     ");
    axis.Append(hour < 10 ? ' ' : static_cast<char>('0' + hour / 10));
    axis.Append(static_cast<char>('0' + hour % 10));
    axis.Append(":00");
  }
  axis.Append(" hours");
}

void PlotPanel(std::int16_t PanelStart, const GlyphSet& glyphs, std::int16_t FirstColumn) {
  const std::int32_t D = 3 * static_cast<std::int32_t>(DaysFound);
  const auto last = static_cast<std::int16_t>(PanelStart * 10 + 59);
  for (auto i = static_cast<std::int16_t>(PanelStart * 10 + FirstColumn - 1); i <= last; ++i) {
    // Panels start at multiples of 6 hours, so their first bin is a multiple of 60: bin 180 of
    // panel 18 goes to column 1, bin 239 to column 60.
    const auto col = static_cast<std::size_t>(i % 60 + 1);
    // 16 times a bin passes 16 bits.
    const std::int32_t N = 16 * static_cast<std::int32_t>(UsageBins[static_cast<std::size_t>(i)]);
    std::int32_t whole = 0;
    std::int32_t part = 0;
    if (N != 0) {
      // N - 1 keeps part in 1 to D, so an exact multiple still fills its top row. With 14 days D
      // is 42: a bin of 42 gives N = 672, whole 15, part 42, top 1 and sixteen full rows. A bin of
      // 9 gives N = 144, whole 3, part 18 and top 13, where half replaces full because 36 < 42.
      whole = (N - 1) / D;
      part = N - whole * D;
    }
    const std::int32_t rows = whole < 16 ? whole : 16;
    const std::int32_t top = 16 - rows;
    const bool hourMark = i % 10 == 0;
    const char full = hourMark ? glyphs.hourFull : glyphs.full;
    const char half = hourMark ? glyphs.hourHalf : glyphs.half;
    const char base = hourMark ? glyphs.hourBase : glyphs.base;
    // A bar above 100 % is drawn full to row 1: row 0 is the blank line
    // over the plain chart and the top frame of the colour chart.
    if (rows >= 1)
      for (std::int32_t row = top < 1 ? 1 : top; row <= 16; ++row)
        ChartCanvas[static_cast<std::size_t>(row)].Put(col, full);
    if (2 * part < D && top >= 1) ChartCanvas[static_cast<std::size_t>(top)].Put(col, half);
    // Must follow the half glyph: for an empty bin part is 0, both tests hold in row 16, and the
    // later Put wins.
    if (20 * part < D && top == 16) ChartCanvas[16].Put(col, base);
  }
}

void AddLabelsAndLegend(bool EmptyRow17) {
  for (std::size_t row = 1; row <= 16; ++row) {
    const char* label = "      ";
    switch (row) {
      case 1:
        label = " 100% ";
        break;
      case 5:
        label = "  75% ";
        break;
      case 9:
        label = "  50% ";
        break;
      case 13:
        label = "  25% ";
        break;
      case 16:
        label = "   0% ";
        break;
      default:
        break;
    }
    ChartCanvas[row].Prepend(label);
  }
  // Cleared before the legend goes on, so row 17 ends as its 4 legend characters alone.
  if (EmptyRow17) ChartCanvas[17].Clear();
  constexpr std::string_view legend = "  BOARD LOADING            ";
  for (std::size_t row = 0; row <= 17; ++row) {
    const char front[4] = {legend[row], ' ', ' ', ' '};
    ChartCanvas[row].Prepend({front, 4});
  }
}
