/*
 * Writes the four plain panels as text lines, each drawn whole on the shared canvas before its
 * rows go out; separators stand only between panels.
 */
#include "chart/plain_bulletin.h"

#include "chart/bulletin_file.h"
#include "chart/canvas.h"

// AsciiGlyphs is initialised from constants before start-up code runs, so this copy gets its
// values whatever the order of the source files.
GlyphSet PlainGlyphs = AsciiGlyphs;

namespace {
constexpr const char* Where = "WritePlainBulletin";
}

void WritePlainPanel(std::int16_t PanelStart) {
  WriteBulletinLine("\x12", Where);
  for (int line = 0; line < 10; ++line) WriteBulletinLine("", Where);
  ResetPlainCanvas();
  ShortString<80> title("           14 day average board usage by hour for  ");
  AppendPanelHours(title, PanelStart, " hours ");
  WriteBulletinLine(title.View(), Where);
  WriteBulletinLine("", Where);
  BuildAxisLine(PanelStart);
  PlotPanel(PanelStart, PlainGlyphs, std::int16_t{1});
  AddLabelsAndLegend(true);
  for (const CanvasRow& row : ChartCanvas) WriteBulletinLine(row.View(), Where);
}

void WritePlainSeparator() {
  WriteBulletinLine("", Where);
  WriteBulletinLine("\x05", Where);
}

void WritePlainBulletin() {
  for (std::int16_t start : PanelStarts) {
    if (start != 0) WritePlainSeparator();
    WritePlainPanel(start);
  }
  WriteBulletinLine("", Where);
}
