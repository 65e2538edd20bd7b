// The board's configuration, "qx.cnf" in its home directory.
#pragma once

#include <string_view>

#include "dos/short_string.h"
#include "dos/text_file.h"

using ConfigText = ShortString<80>;

struct HostSettings {
  ConfigText DefaultFilePath;
  bool SysopMessageFound = false;
  bool DefaultFileFound = false;
  bool LanPathFound = false;
  bool NodeNumberFound = false;
};

extern HostSettings HostConfig;
// The file qx.cnf is read through; the checker reads it through the same.
extern TextInput ConfigFile;

// What ReadHostConfig prints while it reads, for the lines that cause them.
constexpr std::string_view NoLanNote = " LN= shows no lan present ";
constexpr std::string_view InvalidNodeNote = " invalid node number found ";
constexpr std::string_view NoLanPathNote = " LR= indicates no lan present ";

// Reads "qx.cnf" and prints a line for every problem; true when all four
// settings were found.
bool ReadHostConfig();

// The steps of ReadHostConfig. Clears the two LAN flags.
void StartHostConfig();
// The read loop, for the run and the checker alike: qx.cnf opened, then
// one line at a time read and taken (note: what the run prints for it,
// told even when the error is then set) until done, at the file's end or
// once all four settings are found; then closed.
DosError OpenHostConfig(std::string_view name);
DosError ReadHostConfigLine(std::string_view& note, bool& done);
DosError CloseHostConfig();
// Takes the setting of one line as read (it is padded here); the note
// ReadHostConfig prints for it, or nothing.
std::string_view TakeConfigLine(ConfigText line);
bool HostConfigComplete();
// BasePath + "qx.cnf", cut to 80 characters.
void MakeConfigFileName(ConfigText& name);
// The directory a padded SM=, DD= or LR= line names: upper case, no blanks,
// ending in a backslash; found is false when it holds no letter.
void ExtractPathValue(const ConfigText& line, bool& found, ConfigText& value);
