/*
 * Writes the four colour panels, wrapping slices of each canvas row in ANSI sequences.
 * WriteColorBulletin first fills CsiPrefix, ClearScreen and ResetAttributes, which the panel and
 * separator functions read, so a panel written on its own needs them set beforehand. Each panel is
 * drawn whole on the shared canvas, then sent row by row to the bulletin file.
 */
#include "chart/color_bulletin.h"

#include "chart/bulletin_file.h"
#include "chart/canvas.h"
#include "chart/glyphs.h"

ShortString<2> CsiPrefix;
ShortString<10> ClearScreen;
ShortString<10> ResetAttributes;

namespace {

constexpr const char* Where = "WriteColorBulletin";

ShortString<250> BrightYellow;
ShortString<250> BrightRed;
ShortString<250> BrightGreen;
ShortString<250> Cyan;

void BuildRowColours() {
  BrightYellow = CsiPrefix.View();
  BrightYellow.Append("33;1m");
  BrightRed = CsiPrefix.View();
  BrightRed.Append("31;1m");
  BrightGreen = CsiPrefix.View();
  BrightGreen.Append("32;1m");
  Cyan = CsiPrefix.View();
  // The leading 0 drops the bold that the bright red before it switched on; without it the plot
  // would be bright cyan.
  Cyan.Append("0;36m");
}

// Cursor two lines up, attributes off: after each panel.
void WriteCursorUpLine() {
  WriteBulletin(CsiPrefix.View(), Where);
  WriteBulletin("2A", Where);
  WriteBulletinLine(ResetAttributes.View(), Where);
}

void WriteColorRow(std::size_t row) {
  const CanvasRow& text = ChartCanvas[row];
  if (row == 0 || row == 17) {
    WriteBulletin(BrightRed.View(), Where);
    // Starting at 2 drops one blank, as the cut in the rows between does, so the corners move from
    // position 11 to 10 along with the sides.
    WriteBulletin(text.Slice(2, text.Length()), Where);
  } else if (row == AxisRow) {
    WriteBulletin(CsiPrefix.View(), Where);
    WriteBulletin("36;1m", Where);
    WriteBulletin(text.View(), Where);
  } else {
    // Legend letter, label, frame, plot area, frame; the blank at 2 is cut
    // so the frame stands under the axis colons.
    WriteBulletin(BrightGreen.View(), Where);
    WriteBulletin(text.Slice(1, 1), Where);
    WriteBulletin(BrightYellow.View(), Where);
    WriteBulletin(text.Slice(3, 9), Where);
    WriteBulletin(BrightRed.View(), Where);
    WriteBulletin(text.Slice(10, 11), Where);
    WriteBulletin(Cyan.View(), Where);
    WriteBulletin(text.Slice(12, 70), Where);
    WriteBulletin(BrightRed.View(), Where);
    WriteBulletin(text.Slice(71, text.Length()), Where);
  }
  WriteBulletin("\r\n", Where);
}

}  // namespace

void WriteColorPanel(std::int16_t PanelStart) {
  BuildRowColours();
  WriteBulletinLine("\x12", Where);
  WriteBulletinLine(ClearScreen.View(), Where);
  ResetColorCanvas();
  WriteBulletin("        ", Where);
  WriteBulletin(CsiPrefix.View(), Where);
  // Continues the escape sequence opened by the prefix just written, so nothing may be written
  // between the two.
  ShortString<80> title("44;1;37m  14 day average board usage by hour for  ");
  AppendPanelHours(title, PanelStart, " hours  ");
  WriteBulletinLine(title.View(), Where);
  WriteBulletinLine(ResetAttributes.View(), Where);
  BuildAxisLine(PanelStart);
  PlotPanel(PanelStart, ColorGlyphs, std::int16_t{2});
  AddLabelsAndLegend(false);
  for (std::size_t row = 0; row < CanvasRows; ++row) WriteColorRow(row);
}

void WriteColorSeparator() {
  WriteCursorUpLine();
  WriteBulletinLine("\x05", Where);
}

void WriteColorBulletin() {
  CsiPrefix.Assign("\x1b[");
  ClearScreen = CsiPrefix.View();
  ClearScreen.Append("2J");
  ResetAttributes = CsiPrefix.View();
  ResetAttributes.Append("0m");
  for (std::int16_t start : PanelStarts) {
    // Four panels get three separators; the last panel's cursor line is written after the loop.
    if (start != 0) WriteColorSeparator();
    WriteColorPanel(start);
  }
  WriteCursorUpLine();
}
