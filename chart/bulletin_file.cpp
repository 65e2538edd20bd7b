#include "chart/bulletin_file.h"

#include "dos/run_error.h"

TextOutput BulletinFile;

void WriteBulletin(std::string_view bytes, const char* location) {
  CheckIo(WriteTextOutput(BulletinFile, bytes), location);
}

void WriteBulletinLine(std::string_view bytes, const char* location) {
  WriteBulletin(bytes, location);
  WriteBulletin("\r\n", location);
}
