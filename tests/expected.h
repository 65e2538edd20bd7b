// The bulletins of an empty chart (no usage in any bin), written out from
// their layout rather than from the program's own code.
#pragma once

#include <string>

std::string Repeat(const std::string& text, int count);
std::string AxisLine(int start);
std::string ExpectedPlainBulletin(bool blockGlyphs);
std::string ExpectedColorBulletin();
