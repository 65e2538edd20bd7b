#include "dos/short_name.h"
#include "check/board_check.h"
#include "host/environment_lookup.h"
#include "host/file_probe.h"
#include "check/findings.h"

bool InspectBoardName(std::string_view name, HostEntryFacts& entry) {
  DosName dosName;
  if (MakeDosName(name, dosName).Failed()) {
    entry = {};
    return false;
  }
  InspectHostEntry(dosName, entry);
  return true;
}

void AddEntryDetail(const HostEntryFacts& entry) {
  const bool both = !entry.hostName.Empty() && !entry.details.Empty();
  AddFindingDetail(entry.hostName.View(), both ? ", " : "", entry.details.View());
}

namespace {

// "C:QX": a shell took the backslash of C:\QX as an escape.
bool DriveWithoutRoot(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && path[2] != '\\' && path[2] != '/';
}

}  // namespace

bool CheckHome() {
  LookupBasePath();
  if (BasePath.Empty()) {
    AddFinding(Severity::Critical,
               "QXPATH is not set, or empty: set it to the board's home directory, the one that holds "
               "tmlogger.xbs and qx.cnf (in a shell, quoted: QXPATH='C:\\QX')");
    return false;
  }
  const std::string_view home = BasePath.View();
  if (DriveWithoutRoot(home))
    AddFinding(Severity::Warning,
               "QXPATH is \1, with no backslash after the colon: a shell ate it; quote the value (QXPATH='C:\\QX')",
               home);

  if (home.size() < 2 || home[1] != ':')
    AddFinding(
        Severity::Warning,
        "QXPATH is \1, with no drive: it is taken from the directory a run starts in; give the drive (QXPATH='C:\\QX')",
        home);
  // Each level from the drive down, as the host resolves them.
  std::size_t start = 0;
  HostEntryFacts entry;
  if (home.size() >= 2 && home[1] == ':') {
    InspectBoardName(Head(home, 2), entry);
    const std::string_view drive = Head(home, 2);
    if (entry.kind == HostEntryKind::NoDrive) {
      AddFinding(Severity::Critical, "QXPATH names drive \1, which is not there: \2", drive,
                 entry.details.View());
      return false;
    }
    if (entry.kind != HostEntryKind::Directory) {
      AddFinding(Severity::Critical, "QXPATH names drive \1, whose directory is not there", drive);
      AddEntryDetail(entry);
      return false;
    }
    start = 2;
  }
  for (std::size_t end = start; end < home.size(); ++end) {
    if (home[end] != '\\' && home[end] != '/') continue;
    if (end == 0 || end == start) continue;  // the root
    const std::string_view level = Head(home, end);
    InspectBoardName(level, entry);
    switch (entry.kind) {
      case HostEntryKind::Directory:
        continue;
      case HostEntryKind::Missing:
        AddFinding(Severity::Critical,
                   "home directory \1 of QXPATH not found"
                   ": is QXPATH the board's home, and its drive mapped to the right directory?",
                   level);
        AddEntryDetail(entry);
        return false;
      case HostEntryKind::Refused:
        AddFinding(Severity::Critical, "home directory \1 cannot be searched by the running user", level);
        AddEntryDetail(entry);
        return false;
      case HostEntryKind::Unknown:
        AddFinding(Severity::Unknown, "home directory \1: the host could not tell", level);
        AddEntryDetail(entry);
        return false;
      default:
        AddFinding(Severity::Critical, "home directory \1 of QXPATH is not a directory", level);
        AddEntryDetail(entry);
        return false;
    }
  }
  AddFinding(Severity::Ok, "QXPATH is \1", home);
  AddEntryDetail(entry);
  return true;
}

bool CheckBoardFile(std::string_view name, std::string_view whose, HostEntryFacts& entry) {
  if (name.size() > MaxDosNameLength) {
    AddFinding(Severity::Critical, "\1 is over 79 characters, longer than DOS names go: move the board's home", name);
    return false;
  }
  // The run's own probe; the checker's open mode is read-only.
  const bool readable = FileExists(name);
  InspectBoardName(name, entry);
  switch (entry.kind) {
    case HostEntryKind::Missing:
    case HostEntryKind::NoDrive:
      AddFinding(Severity::Critical, "\1 not found\2", name, whose);
      AddEntryDetail(entry);
      return false;
    case HostEntryKind::Refused:
      AddFinding(Severity::Critical, "\1 cannot be reached by the running user", name);
      AddEntryDetail(entry);
      return false;
    case HostEntryKind::Unknown:
      AddFinding(Severity::Unknown, "\1: the host could not tell what it is", name);
      AddEntryDetail(entry);
      return readable;
    case HostEntryKind::Directory:
    case HostEntryKind::Other:
      AddFinding(Severity::Critical, "\1 is not an ordinary file (\2)", name,
                 entry.kind == HostEntryKind::Directory ? "a directory" : "a device or a pipe");
      AddEntryDetail(entry);
      return false;
    case HostEntryKind::File:
      break;
  }
  if (entry.hidden) {
    AddFinding(Severity::Critical,
               "\1 is hidden or system, so the run's search skips it and says \"not found\""
               ": clear it (attrib -h -s)",
               name);
    AddEntryDetail(entry);
    return readable;
  }
  if (!entry.writable) {
    AddFinding(Severity::Critical,
               "\1 may not be written by the running user"
               ": the run opens it for reading and writing and says \"not found\"; run as the board's user, or let "
               "that user write it (chmod u+w, attrib -r)",
               name);
    AddEntryDetail(entry);
    return readable;
  }
  if (!readable) {
    AddFinding(Severity::Critical, "\1 cannot be opened (held by another program, or refused)", name);
    AddEntryDetail(entry);
    return false;
  }
  AddFinding(Severity::Ok, "\1 found", name);
  AddEntryDetail(entry);
  return true;
}
