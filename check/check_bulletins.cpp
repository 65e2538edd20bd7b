#include "dos/short_name.h"
#include "check/board_check.h"
#include "host/host_config.h"
#include "check/findings.h"

namespace {

// The file name of a path: what follows its last separator.
std::string_view LastLevel(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !IsOneOf(path[start - 1], "\\/")) --start;
  return Tail(path, start);
}

// One bulletin: a name the host can create, and nothing in its place a
// run could not replace.
void CheckBulletinName(std::string_view path) {
  const std::string_view file = LastLevel(path);
  DosName dosName;
  if (MakeDosName(path, dosName).Failed()) return;
  switch (ClassifyBulletinName(dosName)) {
    case HostNameKind::Invalid:
      AddFinding(Severity::Critical,
                 "bulletin \1 is not a file name this system can create: a run stops with Runtime error 003", path);
      return;
    case HostNameKind::Reserved:
      AddFinding(Severity::Critical,
                 "bulletin \1: \2 is a name this program keeps for its own files (a temporary file, the lock): a run "
                 "stops with "
                 "Runtime error 005; choose another name",
                 path, file);
      return;
    case HostNameKind::Device:
      AddFinding(Severity::Ok,
                 "bulletin \1: \2 is a device: a run writes the bulletins to it and no file (CON: a preview); a device "
                 "that is not "
                 "there, such as a printer port, stops the run",
                 path, file);
      return;
    case HostNameKind::Ordinary:
      break;
  }
  if (!IsShortDosName(file))
    AddFinding(
        Severity::Warning,
        "bulletin \1: \2 is not a DOS 8.3 name: DOS cuts it to 8 characters and 3 after the dot, and the board, a DOS "
        "program, may look for another; choose a name of at most 8 characters (.cbs is appended)",
        path, file);
  HostEntryFacts entry;
  if (!InspectBoardName(path, entry)) return;
  switch (entry.kind) {
    case HostEntryKind::Missing:
      AddFinding(Severity::Ok, "bulletin \1 would be written new", path);
      AddEntryDetail(entry);
      return;
    case HostEntryKind::File:
      if (!entry.writable || entry.readOnly)
        AddFinding(Severity::Critical,
                   "bulletin \1 may not be replaced"
                   ": a run stops with Runtime error 005; let the board's user write it (chmod u+w, attrib -r)",
                   path);
      else
        AddFinding(Severity::Ok, "bulletin \1 would be replaced", path);
      AddEntryDetail(entry);
      return;
    case HostEntryKind::Directory:
    case HostEntryKind::Other:
      AddFinding(Severity::Critical, "bulletin \1\2: a run stops with a Runtime error; choose another name", path,
                 entry.kind == HostEntryKind::Directory ? " is a directory, not a file"
                                                        : " is a device or a pipe, not a file");
      AddEntryDetail(entry);
      return;
    default:
      AddFinding(Severity::Unknown, "bulletin \1: the host could not tell what is there", path);
      AddEntryDetail(entry);
      return;
  }
}

// The DD= directory: there, a directory, and one the user may write.
bool CheckBulletinDirectory() {
  const std::string_view path = HostConfig.DefaultFilePath.View();
  const std::string_view directory = Head(path, path.size() - 1);  // the backslash DD= always ends in
  if (directory.size() < 2 || directory[1] != ':')
    AddFinding(
        Severity::Warning,
        "DD= is \1, with no drive: it is taken from the directory a run starts in; give the drive (DD=C:\\QX\\FILES)",
        path);
  // The drive first: a missing one is named as such on every host; a
  // drive alone is the directory itself.
  HostEntryFacts entry;
  const bool drive = directory.size() >= 2 && directory[1] == ':';
  if (drive) InspectBoardName(Head(directory, 2), entry);
  const bool driveMissing = drive && entry.kind == HostEntryKind::NoDrive;
  if (!driveMissing && !(drive && directory.size() == 2) && !InspectBoardName(directory, entry)) {
    AddFinding(Severity::Critical, "DD= \1 is not a name DOS can take", path);
    return false;
  }
  switch (entry.kind) {
    case HostEntryKind::Directory:
      break;
    case HostEntryKind::NoDrive:
      AddFinding(Severity::Critical, "DD= \1: its drive is not there: \2", path, entry.details.View());
      return false;
    case HostEntryKind::Missing:
      AddFinding(Severity::Critical,
                 "DD= directory \1 not found"
                 ": a run stops with Runtime error 003; create it, or mend DD=",
                 directory);
      AddEntryDetail(entry);
      return false;
    case HostEntryKind::Unknown:
    case HostEntryKind::Refused:
      AddFinding(Severity::Critical, "DD= directory \1 cannot be reached by the running user", directory);
      AddEntryDetail(entry);
      return false;
    default:
      AddFinding(Severity::Critical,
                 "DD= \1 is not a directory"
                 ": a run stops with a Runtime error; mend DD=",
                 directory);
      AddEntryDetail(entry);
      return false;
  }
  if (!entry.writable) {
    AddFinding(Severity::Critical,
               "DD= directory \1 may not be written by the running user"
               ": each bulletin is written there under a new name and renamed; a run stops with Runtime error 005",
               directory);
    AddEntryDetail(entry);
    return false;
  }
  AddFinding(Severity::Ok, "DD= directory \1 found", directory);
  AddEntryDetail(entry);
  return true;
}

}  // namespace

void CheckBulletins(std::string_view bulletinName) {
  if (!HostConfig.DefaultFileFound) return;
  const bool directoryOk = CheckBulletinDirectory();
  if (bulletinName.empty()) {
    AddFinding(Severity::Ok, "no bulletin name given, so no bulletin was looked at (hourplot-check BULL7)");
    return;
  }
  ShortString<80> plain(HostConfig.DefaultFilePath.View());
  plain.Append(bulletinName);
  ShortString<84> color(plain.View());
  color.Append(".cbs");
  if (HostConfig.DefaultFilePath.Length() + bulletinName.size() > plain.Length() || color.Length() > MaxDosNameLength) {
    AddFinding(
        Severity::Critical,
        "bulletin \1\2: with .cbs the name is over 79 characters; a run stops with Runtime error 003; choose a shorter "
        "name or DD=",
        plain.View(), bulletinName.size() > 40 ? "..." : "");
    return;
  }
  AddFinding(Severity::Ok, "a run writes \1 and \2", plain.View(), color.View());
  if (!directoryOk) return;
  CheckBulletinName(plain.View());
  CheckBulletinName(color.View());
}
