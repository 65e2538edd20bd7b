#include <array>

#include "check/board_check.h"
#include "check/findings.h"
#include "dos/ascii.h"
#include "dos/short_name.h"
#include "host/environment_lookup.h"
#include "host/host_config.h"

namespace {

// What the scan of qx.cnf's bytes saw: lines taken as ending at a CR or
// an LF, which is more than the run sees.
struct ConfigBytes {
  std::int32_t crLf = 0;
  std::int32_t loneLf = 0;
  std::int16_t keyNotes = 0;
  bool byteOrderMark = false;  // EF BB BF before the first line
};

ConfigBytes Scan;
std::array<unsigned char, 512> Block;
// The start of the line being scanned: its leading blanks and first three
// characters after them.
ShortString<8> LineStart;
std::int16_t LeadingBlanks = 0;
bool InLineStart = true;

bool IsKey(std::string_view upper) { return upper == "SM=" || upper == "DD=" || upper == "LN=" || upper == "LR="; }

void EndScannedLine(std::int32_t lineNumber) {
  if (LineStart.Length() < 3) return;
  const std::string_view key = LineStart.Slice(1, 3);
  ShortString<4> upper;
  for (char c : key) upper.Append(UpperAscii(c));
  if (!IsKey(upper.View())) return;
  if (LeadingBlanks == 0 && key == upper.View()) return;
  if (++Scan.keyNotes > 4) return;
  if (LeadingBlanks > 0)
    AddFinding(
        Severity::Warning,
        "qx.cnf line \1: \2 does not stand at the start of its line, so the run ignores it: take out what stands before it",
        DecimalText(lineNumber).View(), upper.View());
  else
    AddFinding(Severity::Warning,
               "qx.cnf line \1: \2 is not in upper case, so the run ignores it: keys are SM=, DD=, LN=, LR=",
               DecimalText(lineNumber).View(), key);
}

void StartScannedLine() {
  LineStart.Clear();
  LeadingBlanks = 0;
  InLineStart = true;
}

// One byte of the file: a line end ends the line (an LF after a CR is that
// line's own), else the byte may be of the line's start. True at the
// end-of-file mark, where the run stops reading.
bool ScanConfigByte(unsigned char byte, bool afterCr, std::int32_t& lineNumber) {
  if (byte == 0x1A) return true;
  if (byte == '\n') {
    if (afterCr) {
      ++Scan.crLf;
    } else {
      ++Scan.loneLf;
      EndScannedLine(lineNumber++);
    }
    StartScannedLine();
  } else if (byte == '\r') {
    EndScannedLine(lineNumber++);
    StartScannedLine();
  } else if (InLineStart) {
    if ((byte == ' ' || byte == '\t') && LineStart.Empty()) {
      ++LeadingBlanks;
    } else {
      LineStart.Append(static_cast<char>(byte));
      if (LineStart.Length() == 3) InLineStart = false;
    }
  }
  return false;
}

// Line ends, and keys the run would not take, from the file's bytes.
bool ScanConfigBytes(std::string_view name) {
  Scan = {};
  DosName dosName;
  DosHandle file;
  if (MakeDosName(name, dosName).Failed() || OpenHostFile(dosName, 0, file).Failed()) return false;
  std::int32_t lineNumber = 1;
  bool afterCr = false;
  bool atEnd = false;
  StartScannedLine();
  bool ok = true;
  bool first = true;
  while (!atEnd) {
    std::uint16_t got = 0;
    if (ReadHostFile(file, Block.data(), static_cast<std::uint16_t>(Block.size()), got).Failed()) {
      ok = false;
      break;
    }
    if (got == 0) break;
    std::uint16_t i = 0;
    if (first && got >= 3 && Block[0] == 0xEF && Block[1] == 0xBB && Block[2] == 0xBF) {
      Scan.byteOrderMark = true;
      i = 3;
    }
    first = false;
    for (; i < got && !atEnd; ++i) {
      atEnd = ScanConfigByte(Block[i], afterCr, lineNumber);
      afterCr = Block[i] == '\r';
    }
  }
  if (!atEnd) EndScannedLine(lineNumber);
  (void)CloseHostFile(file);
  return ok;
}

// The run's read of qx.cnf, with its notes told as findings; false when
// the file could not be read through.
bool ReadConfigAsRun(std::string_view name) {
  StartHostConfig();
  if (DosError error = OpenHostConfig(name); error.Failed()) {
    AddFinding(Severity::Critical, "\1 cannot be opened for reading: a run stops with Runtime error \2", name,
               RunErrorText(error.number).View());
    return false;
  }
  for (bool done = false; !done;) {
    std::string_view note;
    const DosError error = ReadHostConfigLine(note, done);
    if (note == InvalidNodeNote)
      AddFinding(
          Severity::Warning,
          "qx.cnf: LN= holds no node digit 0 to 9 (the run says \"invalid node number found\"): write LN= with the digit, or LN= alone for no LAN");
    else if (!note.empty())
      AddFinding(Severity::Ok, "qx.cnf:\1", Head(note, note.size() - 1));
    if (error.Failed()) {
      (void)CloseHostConfig();
      AddFinding(Severity::Critical, "\1 cannot be read: a run stops with Runtime error \2", name,
                 RunErrorText(error.number).View());
      return false;
    }
  }
  (void)CloseHostConfig();
  return true;
}

}  // namespace

bool CheckConfig(std::string_view name) {
  const bool scanned = ScanConfigBytes(name);
  if (!ReadConfigAsRun(name)) return false;
  const bool complete = HostConfigComplete();
  if (!scanned) AddFinding(Severity::Unknown, "\1: its line ends could not be read", name);
  if (Scan.byteOrderMark)
    AddFinding(
        Severity::Warning,
        "qx.cnf begins with a UTF-8 byte-order mark (the bytes EF BB BF, which some editors write): the run reads them as the start of the first line, so its key is no key; save qx.cnf without the mark, as plain DOS text");
  if (Scan.loneLf > 0) {
    if (Scan.crLf == 0)
      AddFinding(
          complete ? Severity::Warning : Severity::Critical,
          "qx.cnf has LF line ends, as a Linux editor writes them: lines must end in CR LF, as DOS writes them, or the run reads the file as one line; put the CRs back: \1",
          HostFixText(HostFix::LineEnds));
    else
      AddFinding(
          complete ? Severity::Warning : Severity::Critical,
          "qx.cnf has \1\2 in LF without CR: the run joins each to the line before; lines must end in CR LF (\3)",
          DecimalText(Scan.loneLf).View(), Scan.loneLf == 1 ? " line that ends" : " lines that end",
          HostFixText(HostFix::LineEnds));
  }
  // A mark before the first line hides that line's key: said with each
  // setting the run would miss.
  const std::string_view hidden =
      Scan.byteOrderMark ? " (or the byte-order mark the file begins with hides it, as told above)" : "";
  if (!HostConfig.LanPathFound)
    AddFinding(
        Severity::Critical,
        "qx.cnf: the LAN path is not set (the run says \"lan path not found in qx.cnf\"): add LR= and the LAN directory, or LN= alone for no LAN\1",
        hidden);
  if (!HostConfig.NodeNumberFound)
    AddFinding(
        Severity::Critical,
        "qx.cnf: no LN= line with a node digit (the run says \"lan pid number not found in qx.cnf\"): add LN= and the digit, or LN= alone for no LAN\1",
        hidden);
  if (!HostConfig.SysopMessageFound)
    AddFinding(
        Severity::Critical,
        "qx.cnf: no SM= line with a directory (the run says \"Sysop message path not found\"): add SM= and the sysop message directory\1",
        hidden);
  if (!HostConfig.DefaultFileFound)
    AddFinding(
        Severity::Critical,
        "qx.cnf: no DD= line with a directory (the run says \"Default file path not found\"): add DD= and the directory the bulletins go to\1",
        hidden);
  return complete;
}
