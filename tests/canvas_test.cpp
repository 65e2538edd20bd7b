/*
 * Draws single panels into the shared ChartCanvas and compares rows and cells with the expected
 * glyphs. Each test sets UsageBins and DaysFound through SetBins, then draws through DrawPlain or
 * DrawColor, which reset the canvas, build the axis line, plot the bars and add the labels in that
 * order. Rows count from 0 at the top, and the bars stand on row 16. Positions in a row count from
 * 1, and the first bin of a panel is at position 11.
 */
#include <gtest/gtest.h>

#include "chart/canvas.h"
#include "chart/glyphs.h"
#include "tests/board.h"
#include "usage/aggregate.h"

namespace {

// Takes int, since values such as 0xDB in braces would be a narrowing error where char is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Bins not named are zero. Full use of a bin is three times days, so the default 14 makes 42 the
// 100 % mark.
void SetBins(std::initializer_list<std::pair<int, int>> bins, int days = 14) {
  UsageBins.fill(0);
  for (auto [bin, value] : bins) UsageBins[static_cast<std::size_t>(bin)] = static_cast<std::int16_t>(value);
  DaysFound = static_cast<std::int16_t>(days);
}

void DrawPlain(std::int16_t start, const GlyphSet& glyphs) {
  ResetPlainCanvas();
  BuildAxisLine(start);
  PlotPanel(start, glyphs, 1);
  AddLabelsAndLegend(true);
}

void DrawColor(std::int16_t start) {
  ResetColorCanvas();
  BuildAxisLine(start);
  PlotPanel(start, ColorGlyphs, 2);
  AddLabelsAndLegend(false);
}

// The panel starts at hour 12, which is bin 120, so bin 121 is at position 12 and bin 130 at 21.
// With 42 as full use, 21 is eight rows high, 10 is 3.81, 8 is 3.05, 30 is 11.43 and 42 fills all
// sixteen.
const auto WorkedExample = {std::pair{121, 21}, {122, 10}, {123, 8}, {124, 2}, {125, 1}, {130, 42}, {131, 30}};

TEST(PlotPanel, WorkedExamplePlainRow16) {
  SetBins(WorkedExample);
  DrawPlain(12, AsciiGlyphs);
  std::string ascii =
      "    " + std::string("   0% ") + ";###,#,,,," + "*#,,,,,,,," + Repeat(";,,,,,,,,,", 4) + std::string(8, ' ');
  EXPECT_EQ(ChartCanvas[16].View(), ascii);
  DrawPlain(12, BlockGlyphs);
  // The ASCII set draws full and half cells alike, so only the bar cells differ between the two
  // strings. String indexes count from 0: index 11 is position 12, bin 121. Index 15 is bin 125,
  // whose single count gives a half cell, and index 20 is the hour mark of bin 130.
  std::string block = ascii;
  block.replace(11, 3, "\xDB\xDB\xDB");
  block[15] = '\xDC';
  block[20] = '\xBA';
  block[21] = '\xDB';
  EXPECT_EQ(ChartCanvas[16].View(), block);
}

TEST(PlotPanel, WorkedExampleColorRow13AndColumns) {
  SetBins(WorkedExample);
  DrawColor(12);
  // Row 13 is the fourth row from the base. Bins 121 and 122 fill it, the second because 3.81
  // rounds up, and bin 123 at 3.05 ends in a half cell.
  std::string row13 =
      "N   " + std::string("  25% ") + "\xBA" + Bytes({0xDB, 0xDB, 0xDC, 0x20, 0xFA, 0x20, 0x20, 0x20, 0x20}) +
      Bytes({0xB0, 0xDB, 0x20, 0x20, 0x20, 0xFA, 0x20, 0x20, 0x20, 0x20}) + Repeat("\xFA    ", 8) + "\xBA   ";
  EXPECT_EQ(ChartCanvas[13].View(), row13);
  // Column 2 (position 12) is exactly 50 %: full in rows 9 to 16 only.
  for (std::size_t row = 1; row <= 16; ++row) EXPECT_EQ(ChartCanvas[row].At(12) == '\xDB', row >= 9) << row;
  // The hour-mark bar at 100 % fills rows 1 to 16 and leaves the frame whole.
  for (std::size_t row = 1; row <= 16; ++row) EXPECT_EQ(ChartCanvas[row].At(21), '\xB0') << row;
  EXPECT_EQ(ChartCanvas[0].At(21), '\xCB');
  EXPECT_EQ(ChartCanvas[13].At(11), '\xBA');  // column 1 is never drawn in colour
}

// The height is 16 * bin / 42 here. A fraction up to one half adds a half cell, as with 11, which
// is 4.19: full in rows 13 to 16 and half in row 12. Counts above 42 stop at row 1.
TEST(PlotPanel, HeightsEndOnTheLabelRows) {
  // DaysFound 14, D = 42: (bin, highest row of the bar or 17 for none, its glyph).
  struct Case {
    int bin;
    std::size_t top;
    char topGlyph;
  };
  const Case cases[] = {
      {0, 16, ','},     {1, 16, '\xDC'}, {2, 17, 0},      {21, 9, '\xDB'}, {8, 13, '\xDC'},
      {11, 12, '\xDC'}, {32, 4, '\xDC'}, {42, 1, '\xDB'}, {84, 1, '\xDB'}, {14 * 3 * 255, 1, '\xDB'},
  };
  for (const auto& c : cases) {
    SetBins({{1, c.bin}});
    DrawPlain(0, BlockGlyphs);
    SCOPED_TRACE(c.bin);
    EXPECT_EQ(ChartCanvas[0].View(), std::string(72, ' '));  // never drawn into
    for (std::size_t row = 1; row <= 16; ++row) {
      char cell = ChartCanvas[row].At(12);
      if (row < c.top) {
        // Above the bar the cell may hold a blank or one of the grid marks, depending on the row.
        EXPECT_TRUE(cell == ' ' || cell == '`' || cell == ',') << row;
      } else if (row > c.top) {
        EXPECT_EQ(cell, '\xDB') << row;
      } else {
        EXPECT_EQ(cell, c.topGlyph) << row;
      }
    }
  }
  // DaysFound 4, D = 12: heights 4, 8, 12 and 16 end on the 25, 50, 75 and
  // 100 % rows with a full top cell.
  for (int height : {4, 8, 12, 16}) {
    // At four days full use is 12, so a height of 4 needs a count of 3, which is 25 %, and ends on
    // row 17 - 4 = 13.
    SetBins({{1, 3 * height / 4}}, 4);
    DrawPlain(0, BlockGlyphs);
    auto top = static_cast<std::size_t>(17 - height);
    EXPECT_EQ(ChartCanvas[top].At(12), '\xDB') << height;
    EXPECT_NE(ChartCanvas[top - 1].At(12), '\xDB') << height;
  }
  SetBins({{1, 14}}, 7);  // D = 21, height 10.67: rows 6 to 16, no half cell
  DrawPlain(0, BlockGlyphs);
  EXPECT_EQ(ChartCanvas[6].At(12), '\xDB');
  EXPECT_EQ(ChartCanvas[5].At(12), ' ');
  SetBins({{1, 12}}, 7);  // height 9.14: rows 7 to 16, half cell in 7
  DrawPlain(0, BlockGlyphs);
  EXPECT_EQ(ChartCanvas[7].At(12), '\xDC');
  EXPECT_EQ(ChartCanvas[8].At(12), '\xDB');
}

TEST(PlotPanel, HourMarkHalfCellsAndBarsOverFullUse) {
  // Bins 60 and 70 are on hour marks, which have half and full glyphs of their own. 16 * 9 / 42 is
  // 3.43, so bin 70 fills rows 14 to 16 and has its half cell in row 13. Bin 61 is far over full
  // use and stops at row 1.
  SetBins({{60, 1}, {61, 200}, {70, 9}});
  DrawPlain(6, BlockGlyphs);
  EXPECT_EQ(ChartCanvas[16].At(11), '\xD2');  // hour-mark half glyph in the base row
  for (std::size_t row = 1; row <= 16; ++row) EXPECT_EQ(ChartCanvas[row].At(12), '\xDB') << row;
  EXPECT_EQ(ChartCanvas[0].View(), std::string(72, ' '));
  EXPECT_EQ(ChartCanvas[13].At(21), '\xD2');  // height 3.8: top cell half
  EXPECT_EQ(ChartCanvas[14].At(21), '\xBA');
  DrawColor(6);
  // Both ends of a slice are included, so 11 to 71 is 61 characters.
  EXPECT_EQ(ChartCanvas[0].Slice(11, 71).size(), 61U);
  EXPECT_EQ(ChartCanvas[0].At(12), '\xCD');  // the top frame stays whole
  EXPECT_EQ(ChartCanvas[1].At(12), '\xDB');
}

TEST(Canvas, RowLengthsAndAxis) {
  SetBins({});
  DrawPlain(18, AsciiGlyphs);
  // Plain rows end where their text ends, so the lengths differ from row to row, while the first
  // 18 colour rows are all 74 wide.
  const std::size_t plain[] = {72, 78, 78, 78, 78, 78, 78, 78, 78, 78, 78, 78, 78, 78, 78, 78, 78, 4, 78, 68};
  for (std::size_t row = 0; row < 20; ++row) EXPECT_EQ(ChartCanvas[row].Length(), plain[row]) << row;
  EXPECT_EQ(ChartCanvas[18].View(), "       18:00     19:00     20:00     21:00     22:00     23:00     24:00 hours");
  DrawColor(6);
  for (std::size_t row = 0; row < 18; ++row) EXPECT_EQ(ChartCanvas[row].Length(), 74U) << row;
  EXPECT_EQ(ChartCanvas[19].View(), std::string(71, ' '));
  // Hours of one digit get a blank in front, so the labels stay ten positions apart.
  EXPECT_EQ(ChartCanvas[18].View(), "        6:00      7:00      8:00      9:00     10:00     11:00     12:00 hours");
  EXPECT_EQ(ChartCanvas[0].Slice(11, 21), "\xC9\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCB");
  EXPECT_EQ(ChartCanvas[17].Slice(61, 74), "\xCA\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xBC   ");
  // The legend is written downwards, one letter in the first position of each row.
  std::string legend;
  for (std::size_t row = 0; row < 18; ++row) legend += ChartCanvas[row].At(1);
  EXPECT_EQ(legend, "  BOARD LOADING   ");
}

}  // namespace
