/*
 * Reads the board's settings from qx.cnf in the QXPATH directory into HostConfig. ReadHostConfig
 * runs the steps in the order they need: reset, look up BasePath, probe the file, open it, read
 * line by line and close. Each line goes through TakeConfigLine, which sets the flags and hands
 * back a note to print, until four settings are found or the file ends.
 */
#include "host/host_config.h"

#include "dos/ascii.h"
#include "dos/console.h"
#include "dos/run_error.h"
#include "dos/text_file.h"
#include "host/environment_lookup.h"
#include "host/file_probe.h"

HostSettings HostConfig;

// Module-level, like all the run's state: its block buffer is too large
// for a DOS program's stack.
TextInput ConfigFile;

// The line must already carry its key and the six blanks TakeConfigLine appends, or the value
// would lose its last characters. The value starts at the first letter after the key, and blanks
// inside it are left out: "DD= c:\qx" gives C:\QX\. With no letter, found is false and value
// empty, whatever an earlier line had set.
void ExtractPathValue(const ConfigText& line, bool& found, ConfigText& value) {
  found = false;
  value.Clear();
  ConfigText upper = line;
  for (std::size_t p = 3; p <= upper.Length(); ++p) {
    upper.Put(p, UpperAscii(upper.At(p)));
  }
  std::size_t first = 3;
  while (first <= upper.Length() && !(upper.At(first) >= 'A' && upper.At(first) <= 'Z')) ++first;
  if (first > upper.Length()) return;
  found = true;
  // The six blanks of the padding never reach the value.
  for (std::size_t p = first; p + 6 <= upper.Length(); ++p)
    if (upper.At(p) != ' ') value.Append(upper.At(p));
  if (value.Empty() || value.Last() != '\\') value.Append('\\');
}

void StartHostConfig() {
  HostConfig.LanPathFound = false;
  HostConfig.NodeNumberFound = false;
}

std::string_view TakeConfigLine(ConfigText line) {
  // With the blanks, even a bare "LN=" has a fourth character to read, and it counts as blank.
  line.Append("      ");
  const std::string_view key = line.Slice(1, 3);
  const char value = line.At(4);
  if (key == "SM=") {
    // The path itself is dropped; for SM= it counts only that there is one.
    ConfigText path;
    ExtractPathValue(line, HostConfig.SysopMessageFound, path);
  } else if (key == "DD=") {
    ExtractPathValue(line, HostConfig.DefaultFileFound, HostConfig.DefaultFilePath);
  } else if (key == "LN=") {
    // A blank node number means no LAN, so the LAN path is marked as found too; otherwise a file
    // without LR= would not be complete.
    if (value == ' ') {
      HostConfig.LanPathFound = true;
      HostConfig.NodeNumberFound = true;
      return NoLanNote;
    }
    // One character decides: LN=12 passes on its 1.
    HostConfig.NodeNumberFound = value >= '0' && value <= '9';
    if (!HostConfig.NodeNumberFound) return InvalidNodeNote;
  } else if (key == "LR=") {
    if (value == ' ') {
      HostConfig.LanPathFound = true;
      return NoLanPathNote;
    }
    ConfigText path;
    ExtractPathValue(line, HostConfig.LanPathFound, path);
  }
  return {};
}

bool HostConfigComplete() {
  return HostConfig.LanPathFound && HostConfig.NodeNumberFound && HostConfig.SysopMessageFound &&
         HostConfig.DefaultFileFound;
}

void MakeConfigFileName(ConfigText& name) {
  // BasePath is empty or ends in a backslash, so no separator is added; LookupBasePath must have
  // run before.
  name.Assign(BasePath.View());
  name.Append("qx.cnf");
}

DosError OpenHostConfig(std::string_view name) { return OpenTextInput(ConfigFile, name); }

DosError ReadHostConfigLine(std::string_view& note, bool& done) {
  note = {};
  done = false;
  ConfigText line;
  if (DosError error = ReadTextLine(ConfigFile, line); error.Failed()) return error;
  note = TakeConfigLine(line);
  bool atEnd = false;
  if (DosError error = TextInputAtEnd(ConfigFile, atEnd); error.Failed()) return error;
  // Once complete, the rest of the file is not read, so a second DD= line further down has no
  // effect.
  done = atEnd || HostConfigComplete();
  return NoError;
}

DosError CloseHostConfig() { return CloseTextInput(ConfigFile); }

bool ReadHostConfig() {
  StartHostConfig();
  LookupBasePath();
  if (BasePath.Empty()) {
    PrintLine(" error -- qxpath not found in envirment ");
    return false;
  }
  ConfigText name;
  MakeConfigFileName(name);
  // Probed first, so that a missing file ends in a message and false and not in an open error.
  if (!FileExists(name.View())) {
    PrintLine("error -- ", name.View(), " not found ");
    return false;
  }

  CheckIo(OpenHostConfig(name.View()), "ReadHostConfig(open)");
  for (bool done = false; !done;) {
    std::string_view note;
    const DosError error = ReadHostConfigLine(note, done);
    // The note goes out before the error is handled: the test for the file's end can fail after
    // the line has already given one.
    if (!note.empty()) PrintLine(note);
    CheckIo(error, "ReadHostConfig(read)");
  }
  CheckIo(CloseHostConfig(), "ReadHostConfig(close)");

  if (!HostConfig.LanPathFound) PrintLine(" lan path not found in qx.cnf ");
  if (!HostConfig.NodeNumberFound) PrintLine(" lan pid number not found in qx.cnf");
  if (!HostConfig.SysopMessageFound) PrintLine(" Sysop message path not found ");
  if (!HostConfig.DefaultFileFound) PrintLine(" Default file path not found ");
  return HostConfigComplete();
}
