/*
 * Builds the exact bytes expected of both bulletins when no hour has usage. A bulletin is four
 * panels, starting at hours 0, 6, 12 and 18; each is a heading followed by rows 0 to 19, one
 * string per row from PlainRow or ColorRow. Both row builders share the legend, the percent labels
 * and the hour axis, so a change to one of those moves both expectations.
 */
#include "tests/expected.h"

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

std::string AxisLine(int start) {
  std::string axis = "  ";
  // Each hour fills ten columns, a one-digit hour getting an extra blank. Start 18 ends at 24:00,
  // not 0:00.
  for (int hour = start; hour <= start + 6; ++hour)
    axis += "     " + std::string(hour < 10 ? " " : "") + std::to_string(hour) + ":00";
  return axis + " hours";
}

namespace {

// Read downwards, one character per row: row 2 gives B, row 14 gives G. Its 18 characters cover
// rows 0 to 17, so row 19 must return before the lookup, where substr would throw.
const std::string Legend = "  BOARD LOADING   ";
const std::string CrLf = "\r\n";

std::string Label(int row) {
  switch (row) {
    case 1:
      return " 100% ";
    case 5:
      return "  75% ";
    case 9:
      return "  50% ";
    case 13:
      return "  25% ";
    case 16:
      return "   0% ";
    default:
      return "      ";
  }
}

std::string PlainRow(int row, int start) {
  if (row == 18) return AxisLine(start);
  if (row == 19) return std::string(68, ' ');
  std::string front = Legend.substr(static_cast<std::size_t>(row), 1) + "   ";
  if (row == 0) return front + std::string(68, ' ');
  if (row == 17) return front;
  // Each body is 68 wide: 6 * 10 + 8 or 12 * 5 + 8. Row 1 also satisfies row % 4 == 1, so it is
  // tested first.
  std::string body;
  if (row == 1)
    body = Repeat(":`````````", 6) + std::string(8, ' ');
  else if (row == 16)
    body = Repeat(";,,,,,,,,,", 6) + std::string(8, ' ');
  else if (row % 4 == 1)
    body = Repeat("`    ", 12) + std::string(8, ' ');
  else
    body = std::string(68, ' ');
  return front + Label(row) + body;
}

std::string Title(int start, const std::string& after) {
  return std::to_string(start) + "  to  " + std::to_string(start + 6) + after;
}

const std::string Green = "\x1b[32;1m", Yellow = "\x1b[33;1m", Red = "\x1b[31;1m", Cyan = "\x1b[0;36m";

std::string ColorRow(int row, int start) {
  const std::string side = "\xBA";
  if (row == 0 || row == 17) {
    std::string frame = row == 0 ? "\xC9" : "\xC8";
    // Eleven groups of five and a last four make 59 columns between the corners, the width of
    // ColorRow's plot.
    for (int group = 0; group < 11; ++group)
      frame += "\xCD\xCD\xCD\xCD" +
               std::string(group % 2 == 0 ? (row == 0 ? "\xD1" : "\xCF") : (row == 0 ? "\xCB" : "\xCA"));
    frame += std::string("\xCD\xCD\xCD\xCD") + (row == 0 ? "\xBB" : "\xBC");
    // Character 1 (the legend blank) is not written.
    return Red + std::string(9, ' ') + frame + "   ";
  }
  if (row == 18) return "\x1b[36;1m" + AxisLine(start);
  if (row == 19)
    return Green + " " + Yellow + std::string(7, ' ') + Red + "  " + Cyan + std::string(59, ' ') + Red + " ";
  std::string label = Label(row);
  std::string plot = row == 5 || row == 9 || row == 13 ? Repeat("    \xFA", 11) + "    " : std::string(59, ' ');
  return Green + Legend.substr(static_cast<std::size_t>(row), 1) + Yellow + "  " + label.substr(0, 5) + Red +
         label.substr(5) + side + Cyan + plot + Red + side + "   ";
}

}  // namespace

std::string ExpectedPlainBulletin(bool blockGlyphs) {
  std::string file;
  for (int start : {0, 6, 12, 18}) {
    if (start != 0) file += CrLf + "\x05" + CrLf;
    file += "\x12" + CrLf + Repeat(CrLf, 10);
    file += "           14 day average board usage by hour for  " + Title(start, " hours ") + CrLf + CrLf;
    for (int row = 0; row < 20; ++row) file += PlainRow(row, start) + CrLf;
  }
  (void)blockGlyphs;  // an empty chart shows only base glyphs, the same in both
  return file + CrLf;
}

std::string ExpectedColorBulletin() {
  std::string file;
  // Moves the cursor up two lines and resets the colours, before each later panel and at the end.
  const std::string up = "\x1b[2A\x1b[0m" + CrLf;
  for (int start : {0, 6, 12, 18}) {
    if (start != 0) file += up + "\x05" + CrLf;
    file += "\x12" + CrLf + "\x1b[2J" + CrLf;
    file += "        \x1b[44;1;37m  14 day average board usage by hour for  " + Title(start, " hours  ") + CrLf;
    file += "\x1b[0m" + CrLf;
    for (int row = 0; row < 20; ++row) file += ColorRow(row, start) + CrLf;
  }
  return file + up;
}
