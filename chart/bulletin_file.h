// The one output file the bulletins are written through; the run driver
// names, creates, flushes and closes it, the writers only write.
#pragma once

#include <string_view>

#include "dos/text_file.h"

extern TextOutput BulletinFile;

// Writes bytes to BulletinFile; a failure stops the run at location.
void WriteBulletin(std::string_view bytes, const char* location);
void WriteBulletinLine(std::string_view bytes, const char* location);
