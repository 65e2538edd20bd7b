/*
 * Sends bulletin text to the one shared output, each write's result going through CheckIo with the
 * caller's location; a line takes two writes, text then CR LF.
 */
#include "chart/bulletin_file.h"

#include "dos/run_error.h"

TextOutput BulletinFile;

void WriteBulletin(std::string_view bytes, const char* location) {
  CheckIo(WriteTextOutput(BulletinFile, bytes), location);
}

void AppendPanelHours(ShortString<80>& title, std::int16_t PanelStart, std::string_view after) {
  AppendDecimal(title, PanelStart);
  title.Append("  to  ");
  AppendDecimal(title, PanelStart + 6);
  title.Append(after);
}

void WriteBulletinLine(std::string_view bytes, const char* location) {
  WriteBulletin(bytes, location);
  WriteBulletin("\r\n", location);
}
