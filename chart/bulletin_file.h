// The one output file the bulletins are written through; the run driver
// names, creates, flushes and closes it, the writers only write.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/text_file.h"

extern TextOutput BulletinFile;

// Writes bytes to BulletinFile; a failure stops the run at location.
void WriteBulletin(std::string_view bytes, const char* location);
void WriteBulletinLine(std::string_view bytes, const char* location);

// The hours of a panel's title, "S  to  S+6", then after.
void AppendPanelHours(ShortString<80>& title, std::int16_t PanelStart, std::string_view after);
