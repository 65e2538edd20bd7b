// The board's configuration, "qx.cnf" in its home directory.
#pragma once

#include "dos/short_string.h"

using ConfigText = ShortString<80>;

struct HostSettings {
  ConfigText DefaultFilePath;
  bool SysopMessageFound = false;
  bool DefaultFileFound = false;
  bool LanPathFound = false;
  bool NodeNumberFound = false;
};

extern HostSettings HostConfig;

// Reads "qx.cnf" and prints a line for every problem; true when all four
// settings were found.
bool ReadHostConfig();
// The directory a padded SM=, DD= or LR= line names: upper case, no blanks,
// ending in a backslash; found is false when it holds no letter.
void ExtractPathValue(const ConfigText& line, bool& found, ConfigText& value);
