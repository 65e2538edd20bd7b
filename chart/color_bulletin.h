// The colour bulletin: the same four panels with ANSI colours and a frame.
#pragma once

#include <cstdint>

#include "dos/short_string.h"

extern ShortString<2> CsiPrefix;
extern ShortString<10> ClearScreen;
extern ShortString<10> ResetAttributes;

void WriteColorBulletin();
void WriteColorPanel(std::int16_t PanelStart);
void WriteColorSeparator();
