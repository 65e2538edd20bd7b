/*
 * Finds out before a run whether its two bulletins could be written, and reports the answers as
 * findings. CheckBulletins needs HostConfig filled first; it looks at the DD= directory, joins the
 * bulletin name to it, checks the length, and then asks about the plain and the .cbs name one
 * after the other. What InspectBoardName learns is read from the shared CheckedEntry, so each
 * answer has to be used before the next name is inspected.
 */
#include "dos/short_name.h"
#include "host/board_check.h"
#include "host/host_config.h"
#include "run/findings.h"

namespace {

// The file name of a path: what follows its last separator.
std::string_view LastLevel(std::string_view path) {
  // Walks back from the end, so a path without a separator is its own last level and one that ends
  // in a separator gives an empty one. A drive's colon does not count here; the paths passed in
  // have the DD= path and its backslash in front.
  std::size_t start = path.size();
  while (start > 0 && !IsOneOf(path[start - 1], "\\/")) --start;
  return Tail(path, start);
}

// One bulletin: a name the host can create, and nothing in its place a
// run could not replace.
void CheckBulletinName(std::string_view path) {
  const std::string_view file = LastLevel(path);
  // The name alone is judged first. For the three kinds that return here, what stands on the disk
  // does not matter, and the entry is not inspected.
  switch (ClassifyHostName(file)) {
    case HostNameKind::Invalid:
      AddFinding(Severity::Critical, "bulletin ", path, " is not a file name this system can create");
      return;
    case HostNameKind::Reserved:
      AddFinding(Severity::Critical, "bulletin ", path, ": ", file,
                 " is a name this program keeps for its own files (a temporary file, the lock): a run stops with "
                 "Runtime error 005; choose another name");
      return;
    case HostNameKind::Device:
      AddFinding(Severity::Ok, "bulletin ", path, ": ", file,
                 " is a device: a run writes the bulletins to it and no file (CON: a preview); a device that is not "
                 "there, such as a printer port, stops the run");
      return;
    case HostNameKind::Ordinary:
      break;
  }
  // These are warnings and do not return: the host may well create such a name, so what stands in
  // its place is still looked at. The wildcard is tested first, so that a name with * or ? gets
  // one warning and not two.
  if (HasDosWildcard(file))
    AddFinding(Severity::Warning, "bulletin ", path,
               ": the name holds * or ?, which DOS takes as a pattern: the "
               "board cannot open it; choose a plain name");
  else if (!IsShortDosName(file))
    AddFinding(Severity::Warning, "bulletin ", path, ": ", file,
               " is not a DOS 8.3 name: DOS cuts it to 8 characters and 3 after the dot, and the board, a DOS "
               "program, may look for another; choose a name of at most 8 characters (.cbs is appended)");
  if (!InspectBoardName(path)) return;
  const HostEntryFacts& entry = CheckedEntry;
  switch (entry.kind) {
    case HostEntryKind::Missing:
      AddFinding(Severity::Ok, "bulletin ", path, " would be written new");
      AddEntryDetail();
      return;
    case HostEntryKind::File:
      // Either fact is enough. On Windows a file marked read-only is turned away by CheckTarget
      // even where the user's rights would let him write it.
      if (!entry.writable || entry.readOnly)
        AddFinding(Severity::Critical, "bulletin ", path, " may not be replaced",
                   ": a run stops with Runtime error 005; let the board's user write it (chmod u+w, attrib -r)");
      else
        AddFinding(Severity::Ok, "bulletin ", path, " would be replaced");
      AddEntryDetail();
      return;
    case HostEntryKind::Directory:
    case HostEntryKind::Other:
      AddFinding(
          Severity::Critical, "bulletin ", path,
          entry.kind == HostEntryKind::Directory ? " is a directory, not a file" : " is a device or a pipe, not a file",
          ": a run stops with a Runtime error; choose another name");
      AddEntryDetail();
      return;
    // Kinds such as Refused or NoDrive end here. Nothing is known about the bulletin then, so the
    // finding is Unknown and not Critical.
    default:
      AddFinding(Severity::Unknown, "bulletin ", path, ": the host could not tell what is there");
      AddEntryDetail();
      return;
  }
}

// The DD= directory: there, a directory, and one the user may write.
bool CheckBulletinDirectory() {
  const std::string_view path = HostConfig.DefaultFilePath.View();
  const std::string_view directory = Head(path, path.size() - 1);  // the backslash DD= always ends in
  if (directory.size() < 2 || directory[1] != ':')
    AddFinding(Severity::Warning, "DD= is ", path,
               ", with no drive: it is taken from the directory a run starts in; give the drive (DD=C:\\QX\\FILES)");
  // The drive first: a missing one is named as such on every host.
  const bool drive = directory.size() >= 2 && directory[1] == ':';
  if (drive) InspectBoardName(Head(directory, 2));
  const bool driveMissing = drive && CheckedEntry.kind == HostEntryKind::NoDrive;
  // A second inspection would overwrite the drive's answer in CheckedEntry, so the order of these
  // tests matters. With the drive missing, NoDrive has to stay there for the switch below; with C:
  // alone, the drive's own answer already is the directory's. In the other cases the directory is
  // inspected and its answer takes the drive's place.
  if (!driveMissing && !(drive && directory.size() == 2) && !InspectBoardName(directory)) {
    AddFinding(Severity::Critical, "DD= ", path, " is not a name DOS can take");
    return false;
  }
  const HostEntryFacts& entry = CheckedEntry;
  switch (entry.kind) {
    case HostEntryKind::Directory:
      break;
    case HostEntryKind::NoDrive:
      AddFinding(Severity::Critical, "DD= ", path, ": its drive is not there: ", entry.details.View());
      return false;
    case HostEntryKind::Missing:
      AddFinding(Severity::Critical, "DD= directory ", directory, " not found",
                 ": a run stops with Runtime error 003; create it, or mend DD=");
      AddEntryDetail();
      return false;
    case HostEntryKind::Unknown:
    case HostEntryKind::Refused:
      AddFinding(Severity::Critical, "DD= directory ", directory, " cannot be reached by the running user");
      AddEntryDetail();
      return false;
    // Something else stands at the name, such as a plain file, a device or a pipe.
    default:
      AddFinding(Severity::Critical, "DD= ", directory, " is not a directory",
                 ": a run stops with a Runtime error; mend DD=");
      AddEntryDetail();
      return false;
  }
  if (!entry.writable) {
    AddFinding(Severity::Critical, "DD= directory ", directory, " may not be written by the running user",
               ": each bulletin is written there under a new name and renamed; a run stops with Runtime error 005");
    AddEntryDetail();
    return false;
  }
  AddFinding(Severity::Ok, "DD= directory ", directory, " found");
  AddEntryDetail();
  return true;
}

}  // namespace

void CheckBulletins(std::string_view bulletinName) {
  // Without a DD= path there is nothing to put before the name, and CheckBulletinDirectory relies
  // on a path that is not empty.
  if (!HostConfig.DefaultFileFound) return;
  // The result is kept and not acted on at once, so that a name that is too long is reported even
  // when the directory has failed too.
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
    AddFinding(Severity::Critical, "bulletin ", plain.View(), bulletinName.size() > 40 ? "..." : "",
               ": with .cbs the name is over 79 characters; a run stops with Runtime error 003; choose a shorter "
               "name or DD=");
    return;
  }
  AddFinding(Severity::Ok, "a run writes ", plain.View(), " and ", color.View());
  // In a directory that failed, the answers about single files would add nothing a run could use.
  if (!directoryOk) return;
  CheckBulletinName(plain.View());
  // The colour name can fail where the plain one passes: BULL7.TXT is an 8.3 name, BULL7.TXT.cbs
  // is not.
  CheckBulletinName(color.View());
}
