#include "chart/canvas.h"

#include <string>

#include "usage/aggregate.h"

std::array<CanvasRow, CanvasRows> ChartCanvas;

namespace {

constexpr char Byte(unsigned char value) { return static_cast<char>(value); }

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// A frame line: corner, eleven runs of four double lines each closed by a
// junction (the two kinds alternating), four more, corner.
std::string FrameLine(char leftCorner, char halfHour, char hour, char rightCorner) {
  std::string line = Repeat(' ', 6);
  line.push_back(leftCorner);
  for (int group = 0; group < 11; ++group) {
    line.append(Repeat(Byte(0xCD), 4));
    line.push_back(group % 2 == 0 ? halfHour : hour);
  }
  line.append(Repeat(Byte(0xCD), 4));
  line.push_back(rightCorner);
  line.append("   ");
  return line;
}

}  // namespace

void ResetPlainCanvas() {
  for (auto& row : ChartCanvas) row.Assign(Repeat(' ', 68));
  std::string ticks;
  std::string base;
  for (int hour = 0; hour < 6; ++hour) {
    ticks.append(":" + Repeat('`', 9));
    base.append(";" + Repeat(',', 9));
  }
  ChartCanvas[1].Assign(ticks + Repeat(' ', 8));
  ChartCanvas[16].Assign(base + Repeat(' ', 8));
  for (int row : {5, 9, 13})
    for (std::size_t position = 1; position <= 56; position += 5)
      ChartCanvas[static_cast<std::size_t>(row)].Put(position, '`');
}

void ResetColorCanvas() {
  const char side = Byte(0xBA);
  std::string open = side + Repeat(' ', 59) + side + "   ";
  std::string dotted(1, side);
  for (int group = 0; group < 11; ++group) dotted.append("    " + std::string(1, Byte(0xFA)));
  dotted.append("    " + std::string(1, side) + "   ");
  for (auto& row : ChartCanvas) row.Assign(open);
  ChartCanvas[0].Assign(FrameLine(Byte(0xC9), Byte(0xD1), Byte(0xCB), Byte(0xBB)));
  ChartCanvas[17].Assign(FrameLine(Byte(0xC8), Byte(0xCF), Byte(0xCA), Byte(0xBC)));
  for (std::size_t row : {5U, 9U, 13U}) ChartCanvas[row].Assign(dotted);
  ChartCanvas[19].Assign(Repeat(' ', 71));
}

void BuildAxisLine(std::int16_t PanelStart) {
  CanvasRow& axis = ChartCanvas[AxisRow];
  axis.Assign("  ");
  for (int hour = PanelStart; hour <= PanelStart + 6; ++hour) {
    axis.Append("     ");
    axis.Append(hour < 10 ? ' ' : static_cast<char>('0' + hour / 10));
    axis.Append(static_cast<char>('0' + hour % 10));
    axis.Append(":00");
  }
  axis.Append(" hours");
}

void PlotPanel(std::int16_t PanelStart, const GlyphSet& glyphs, int FirstColumn) {
  const long D = 3L * DaysFound;
  for (int i = PanelStart * 10 + FirstColumn - 1; i <= PanelStart * 10 + 59; ++i) {
    const auto col = static_cast<std::size_t>(i % 60 + 1);
    const long N = 16L * UsageBins[static_cast<std::size_t>(i)];
    long whole = 0;
    long part = 0;
    if (N != 0) {
      whole = (N - 1) / D;
      part = N - whole * D;
    }
    const long rows = whole < 16 ? whole : 16;
    const long top = 16 - rows;
    const bool hourMark = i % 10 == 0;
    const char full = hourMark ? glyphs.hourFull : glyphs.full;
    const char half = hourMark ? glyphs.hourHalf : glyphs.half;
    const char base = hourMark ? glyphs.hourBase : glyphs.base;
    // A bar above 100 % is drawn full to row 1: row 0 is the blank line
    // over the plain chart and the top frame of the colour chart.
    if (rows >= 1)
      for (long row = top < 1 ? 1 : top; row <= 16; ++row) ChartCanvas[static_cast<std::size_t>(row)].Put(col, full);
    if (2 * part < D && top >= 1) ChartCanvas[static_cast<std::size_t>(top)].Put(col, half);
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
  if (EmptyRow17) ChartCanvas[17].Clear();
  constexpr std::string_view legend = "  BOARD LOADING            ";
  for (std::size_t row = 0; row <= 17; ++row) ChartCanvas[row].Prepend(std::string(1, legend[row]) + "   ");
}
