#include "host/environment_lookup.h"

#include "dos/ascii.h"
#include "dos/host.h"

EnvironmentText BasePath;
std::uint16_t EnvironmentCursor = 0;

void RewindEnvironment() { EnvironmentCursor = 0; }

bool NextEnvironmentEntry(EnvironmentText& name, EnvironmentText& value) {
  name.Clear();
  value.Clear();
  bool equalsSeen = false;
  // Whether the entry holds a byte at all: a count of its bytes would
  // come round to 0 or 1 for an entry of 64 KiB, and end the scan.
  bool empty = true;
  unsigned char byte;
  do {
    byte = ReadEnvironmentByte(EnvironmentCursor++);
    if (byte != 0) empty = false;
    byte = static_cast<unsigned char>(UpperAscii(static_cast<char>(byte)));
    if (byte == '=') {
      equalsSeen = true;
    } else if (byte != 0) {
      (equalsSeen ? value : name).Append(static_cast<char>(byte));
    }
  } while (byte != 0);
  return !empty;
}

void LookupBasePath() {
  RewindEnvironment();
  BasePath.Clear();
  EnvironmentText name;
  EnvironmentText value;
  while (NextEnvironmentEntry(name, value))
    if (name.View() == "QXPATH") BasePath = value;
  if (!BasePath.Empty() && BasePath.Last() != '\\') BasePath.Append('\\');
}
