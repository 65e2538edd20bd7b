/*
 * Checks, before a run is tried, that the home directory in QXPATH can be reached and that a board
 * file in it can be opened as a run opens it. Both checks turn a name into host facts through
 * InspectBoardName, pick a finding by the kind of entry, and hang the host's name and details
 * under it with AddEntryDetail. That helper works on the finding added last, so it has to follow
 * its AddFinding directly. CheckHome walks the path from the drive down and stops at the first
 * level that fails, while CheckBoardFile tells one finding for its file.
 */
#include "check/board_check.h"
#include "check/findings.h"
#include "dos/short_name.h"
#include "host/environment_lookup.h"
#include "host/file_probe.h"

// A name that makes no DOS name resets entry, so the facts of the name asked about before cannot
// be taken for this one's. The callers below ignore the result and go by entry.kind.
bool InspectBoardName(std::string_view name, HostEntryFacts& entry) {
  DosName dosName;
  if (MakeDosName(name, dosName).Failed()) {
    entry = {};
    return false;
  }
  InspectHostEntry(dosName, entry);
  return true;
}

// The comma goes in when there are two parts to separate; with one of them empty the other stands
// alone.
void AddEntryDetail(const HostEntryFacts& entry) {
  const bool both = !entry.hostName.Empty() && !entry.details.Empty();
  AddFindingDetail(entry.hostName.View(), both ? ", " : "", entry.details.View());
}

namespace {

// "C:QX": a shell took the backslash of C:\QX as an escape.
bool DriveWithoutRoot(std::string_view path) {
  // "C:QX" is caught because its third character is Q; "C:\QX" and "C:/QX" pass, and "C:" alone is
  // too short to tell.
  return path.size() >= 3 && path[1] == ':' && path[2] != '\\' && path[2] != '/';
}

// The longest home whose tmlogger.xbs still makes a DOS name.
constexpr std::size_t LongestHome = MaxDosNameLength - 12;

}  // namespace

// False means a finding here already says why the home cannot be used. The two warnings about the
// form of the path do not end the check, as such a path may still lead to the home.
bool CheckHome() {
  LookupBasePath();
  const std::string_view setHome = HostFixText(HostFix::SetHome);
  // LookupBasePath has to come first, since it is what fills BasePath for the tests below.
  if (BasePath.Empty()) {
    AddFinding(
        Severity::Critical,
        "QXPATH is not set, or empty: set it to the board's home directory, the one that holds tmlogger.xbs and qx.cnf (\1)",
        setHome);
    return false;
  }
  const std::string_view home = BasePath.View();
  // tmlogger.xbs takes 12 of the 79 characters, which leaves 67 for the home with its backslash. A
  // home of 68 is refused here, before the host is asked about names a run could not use.
  if (home.size() > LongestHome) {
    // The value is kept to 250 characters, its backslash included.
    AddFinding(
        Severity::Critical,
        "QXPATH is \1 characters long, beginning \2...: with tmlogger.xbs that is over the 79 characters of a DOS name, and the run says \"not found\"; set QXPATH to the board's home (\3)",
        home.size() >= BasePath.text.size() ? std::string_view("250 or more")
                                            : DecimalText(static_cast<std::int32_t>(home.size() - 1)).View(),
        Head(home, 24), setHome);
    return false;
  }
  if (DriveWithoutRoot(home))
    AddFinding(Severity::Warning,
               "QXPATH is \1, with no backslash after the colon: a shell ate it; quote the value (\2)", home, setHome);

  if (home.size() < 2 || home[1] != ':')
    AddFinding(Severity::Warning,
               "QXPATH is \1, with no drive: it is taken from the directory a run starts in; give the drive (\2)", home,
               setHome);
  // Each level from the drive down, as the host resolves them.
  std::size_t start = 0;
  // Declared outside the loop so that the facts of the last level are still there for the closing
  // finding.
  HostEntryFacts entry;
  // The drive is asked about by itself first, so that a drive that is not there is told apart from
  // a missing directory on it.
  if (home.size() >= 2 && home[1] == ':') {
    const std::string_view drive = Head(home, 2);
    InspectBoardName(drive, entry);
    if (entry.kind == HostEntryKind::NoDrive) {
      // The host's details are part of this sentence already, so no detail line follows.
      AddFinding(Severity::Critical, "QXPATH names drive \1, which is not there: \2", drive, entry.details.View());
      return false;
    }
    if (entry.kind != HostEntryKind::Directory) {
      AddFinding(Severity::Critical, "QXPATH names drive \1, whose directory is not there", drive);
      AddEntryDetail(entry);
      return false;
    }
    // From here a separator directly after the colon counts as the root, which the loop passes
    // over.
    start = 2;
  }
  // A level is looked at where a separator ends it: "C:\QX\LOG\" gives C:\QX and then C:\QX\LOG.
  // The last level is reached because the home ends in its backslash.
  for (std::size_t end = start; end < home.size(); ++end) {
    if (home[end] != '\\' && home[end] != '/') continue;
    if (end == 0 || end == start) continue;  // the root
    const std::string_view level = Head(home, end);
    InspectBoardName(level, entry);
    const char* fault = nullptr;
    switch (entry.kind) {
      case HostEntryKind::Directory:
        // Inside the switch this continues the loop with the next level; a break goes on to the
        // critical finding below.
        continue;
      case HostEntryKind::Missing:
        fault =
            "home directory \1 of QXPATH not found: is QXPATH the board's home, and its drive mapped to the right directory?";
        break;
      case HostEntryKind::Refused:
        fault = "home directory \1 cannot be reached by the running user, so the run says \"not found\"";
        break;
      case HostEntryKind::LinkLoop:
        fault = "home directory \1 is a loop of links, so the run says \"not found\"";
        break;
      case HostEntryKind::Unknown:
        // The host's silence proves no fault, so this is Unknown and not Critical, but the walk
        // ends all the same.
        AddFinding(Severity::Unknown, "home directory \1: the host could not tell", level);
        AddEntryDetail(entry);
        return false;
      // Takes the kinds not named above, such as an ordinary file where a directory must stand.
      default:
        fault = "home directory \1 of QXPATH is not a directory, so the run says \"not found\"";
        break;
    }
    AddFinding(Severity::Critical, fault, level);
    AddEntryDetail(entry);
    return false;
  }
  AddFinding(Severity::Ok, "QXPATH is \1", home);
  // For "C:\QX\" these are the facts of C:\QX; for "C:\", where the loop finds nothing to inspect,
  // those of C: itself.
  AddEntryDetail(entry);
  return true;
}

// The result says whether the file can be read for further checks, not whether it is in order: a
// hidden or write-protected file gets a critical finding and still returns what the probe said.
// The facts stay in file.entry for the caller.
bool CheckBoardFile(BoardFile& file, std::string_view whose) {
  const std::string_view name = file.name.View();
  HostEntryFacts& entry = file.entry;
  // Cleared before the length test, so that a name too long leaves no old facts behind.
  entry = {};
  if (name.size() > MaxDosNameLength) {
    AddFinding(Severity::Critical, "\1 is over 79 characters, longer than DOS names go: move the board's home", name);
    return false;
  }
  // The run's own probe; the checker's open mode is read-only.
  const bool readable = FileExists(name);
  InspectBoardName(name, entry);
  const char* fault = nullptr;
  switch (entry.kind) {
    case HostEntryKind::Missing:
    case HostEntryKind::NoDrive:
      AddFinding(Severity::Critical, "\1 not found\2", name, whose);
      AddEntryDetail(entry);
      return false;
    case HostEntryKind::Refused:
      fault = "\1 cannot be reached by the running user, so the run says \"not found\"";
      break;
    case HostEntryKind::LinkLoop:
      fault = "\1 is a loop of links, so the run says \"not found\"";
      break;
    case HostEntryKind::Unknown:
      AddFinding(Severity::Unknown, "\1: the host could not tell what it is", name);
      AddEntryDetail(entry);
      // The probe may have opened the file even where the host could not say what it is.
      return readable;
    case HostEntryKind::Directory:
      fault = "\1 is not an ordinary file (a directory), so the run says \"not found\"";
      break;
    case HostEntryKind::Other:
      fault = "\1 is not an ordinary file (a device or a pipe), so the run says \"not found\"";
      break;
    case HostEntryKind::File:
      break;
  }
  // An ordinary file is the one kind that leaves fault unset and goes on to the tests of its
  // attributes.
  if (fault != nullptr) {
    AddFinding(Severity::Critical, fault, name);
    AddEntryDetail(entry);
    return false;
  }
  // Asked before the write test, so a file both hidden and write-protected is told as hidden
  // first, and the other shows once that is mended.
  if (entry.hidden) {
    AddFinding(Severity::Critical,
               "\1 is hidden or system, so the run's search skips it and says \"not found\": clear it (\2)", name,
               HostFixText(HostFix::ClearHidden));
    AddEntryDetail(entry);
    return readable;
  }
  if (!entry.writable) {
    AddFinding(
        Severity::Critical,
        "\1 may not be written by the running user: the run opens it for reading and writing and says \"not found\"; run as the board's user, or let that user write it (\2)",
        name,
        entry.foreignOwner && !entry.readOnly ? HostFixText(HostFix::GiveToUser) : HostFixText(HostFix::AllowWrite));
    AddEntryDetail(entry);
    return readable;
  }
  // Kind, hidden flag and write access have all passed by now, so a failed open is no lasting
  // fault that can be named, and the finding is Unknown.
  if (!readable) {
    // Only another program's open without sharing refuses a file the
    // running user may read and write.
    AddFinding(
        Severity::Unknown,
        "\1 cannot be opened now (another program holds it without sharing, or the host refused): a run may find it free",
        name);
    AddEntryDetail(entry);
    return false;
  }
  AddFinding(Severity::Ok, "\1 found", name);
  AddEntryDetail(entry);
  return true;
}
