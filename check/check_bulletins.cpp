/*
 * Tells whether a run could write its two bulletins, the plain one and the one with .cbs appended,
 * by asking the host and adding findings. CheckBulletins builds both paths from the DD= setting
 * and the name, then goes from the names to the directory, the levels below it, the run's own
 * files, the old bulletins and the disk space. A check that returns false ends this walk, so later
 * ones build on those before. CheckBulletinFile returns a size instead, and a fault it finds does
 * not stop the rest. HostConfig must be filled beforehand.
 */
#include "check/board_check.h"
#include "check/findings.h"
#include "dos/short_name.h"
#include "host/host_config.h"

namespace {

// The file name of a path: what follows its last separator.
std::string_view LastLevel(std::string_view path) { return Tail(path, LastLevelStart(path)); }

// Whether a bulletin would replace the log or qx.cnf: the run's own test,
// which it makes before any other of the names.
bool IsBoardFile(std::string_view path, const BoardFile& file) {
  // An empty name means the home check ended before the file was named, and a name that cannot be
  // converted leaves nothing to compare; both count as no match.
  DosName output;
  DosName input;
  if (file.name.Empty() || MakeDosName(path, output).Failed() || MakeDosName(file.name.View(), input).Failed())
    return false;
  return SameHostFile(output, input);
}

bool CheckNotBoardFile(std::string_view path, const BoardFile& log, const BoardFile& config) {
  const bool isLog = IsBoardFile(path, log);
  if (!isLog && !IsBoardFile(path, config)) return true;
  AddFinding(
      Severity::Critical,
      "bulletin \1 is the board's own \2: a run refuses to write over it and stops with Runtime error 005; choose another name",
      path, isLog ? "time log" : "configuration");
  return false;
}

// The DD= directory as a name: without the backslashes it ends in.
std::string_view DirectoryOfSetting() {
  std::string_view directory = HostConfig.DefaultFilePath.View();
  while (!directory.empty() && IsDosSeparator(directory.back())) directory = Head(directory, directory.size() - 1);
  return directory;
}

// The step of the names: what the host's one rule makes of each, before
// a run creates either.
bool CheckBulletinName(std::string_view path, bool colour) {
  DosName dosName;
  if (MakeDosName(path, dosName).Failed()) return false;
  // False means a run would stop at this name. The colour flag keeps remarks that fit both names,
  // on a device or a long name, from being told twice.
  switch (ClassifyBulletinName(dosName)) {
    case HostNameKind::Invalid:
      if (colour)
        AddFinding(
            Severity::Critical,
            "bulletin \1: with .cbs appended this is no name this system can create (on DOS: one dot per name part): a run stops with Runtime error 003 before writing either; choose a name without a dot",
            path);
      else
        AddFinding(
            Severity::Critical,
            "bulletin \1 is not a file name this system can create: a run stops with Runtime error 003 before writing either",
            path);
      return false;
    case HostNameKind::Reserved:
      AddFinding(
          Severity::Critical,
          "bulletin \1: \2 is a name this program keeps for its own files (the lock, a temporary file): a run stops with Runtime error 005; choose another name",
          path, LastLevel(path));
      return false;
    case HostNameKind::Forbidden:
      AddFinding(Severity::Critical,
                 "bulletin \1: \2 is the clock: a run stops with Runtime error 005; choose another name", path,
                 LastLevel(path));
      return false;
    case HostNameKind::Device:
      if (!colour)
        AddFinding(
            Severity::Ok,
            "bulletin \1: \2 is a device: a run writes the bulletins to it and no file (CON: a preview); a device that is not there, such as a printer port, stops the run",
            path, LastLevel(path));
      // Passes here; CheckBulletins classifies the plain name again later and ends there for a
      // device.
      return true;
    case HostNameKind::Ordinary:
      break;
  }
  if (!colour && !IsShortDosName(LastLevel(path)))
    AddFinding(
        Severity::Warning,
        "bulletin \1: \2 is not a DOS 8.3 name: DOS cuts it to 8 characters and 3 after the dot, and the board, a DOS program, may look for another; choose a name of at most 8 characters (.cbs is appended)",
        path, LastLevel(path));
  return true;
}

// The DD= directory: there, and a directory. False when a run stops at it.
bool CheckBulletinDirectory() {
  const std::string_view path = HostConfig.DefaultFilePath.View();
  const std::string_view directory = DirectoryOfSetting();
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
  // The second lookup overwrites the entry of the first. For C:\QX\FILES the host is asked about
  // C:, then about the whole directory. It is skipped when the drive is missing, to keep that
  // answer and its details, and for a bare C:, where the first answer is already the directory's.
  if (!driveMissing && !(drive && directory.size() == 2) && !InspectBoardName(directory, entry)) {
    AddFinding(Severity::Critical, "DD= \1 is not a name DOS can take: a run stops with Runtime error 003", path);
    return false;
  }
  switch (entry.kind) {
    case HostEntryKind::Directory:
      AddFinding(Severity::Ok, "DD= directory \1 found", directory);
      AddEntryDetail(entry);
      return true;
    case HostEntryKind::NoDrive:
      AddFinding(Severity::Critical, "DD= \1: its drive is not there, so a run stops with Runtime error 003: \2", path,
                 entry.details.View());
      return false;
    case HostEntryKind::Missing:
      AddFinding(Severity::Critical,
                 "DD= directory \1 not found: a run stops with Runtime error 003; create it, or mend DD=", directory);
      break;
    case HostEntryKind::Refused:
      AddFinding(Severity::Critical,
                 "DD= directory \1 cannot be reached by the running user: a run stops with Runtime error 005",
                 directory);
      break;
    case HostEntryKind::LinkLoop:
      AddFinding(Severity::Critical, "DD= directory \1 is a loop of links: a run stops with Runtime error 003",
                 directory);
      break;
    case HostEntryKind::Unknown:
      AddFinding(Severity::Unknown, "DD= directory \1: the host could not tell what it is", directory);
      break;
    default:
      AddFinding(Severity::Critical,
                 "DD= \1 is not a directory: a run stops with Runtime error 003; mend DD=", directory);
      break;
  }
  // Reached by the kinds that break above; the two that return early have dealt with the details
  // themselves.
  AddEntryDetail(entry);
  return false;
}

// Each level of a name's directory below DD=, as a run enters it; then
// whether the directory that gets the bulletin may be written.
bool CheckBulletinLevels(std::string_view path) {
  const std::size_t first = HostConfig.DefaultFilePath.Length();
  HostEntryFacts entry;
  std::string_view directory = DirectoryOfSetting();
  for (std::size_t end = first; end < path.size(); ++end) {
    if (!IsDosSeparator(path[end])) continue;
    directory = Head(path, end);
    InspectBoardName(directory, entry);
    const char* fault = nullptr;
    switch (entry.kind) {
      case HostEntryKind::Directory:
        // Continues the loop, not just the switch: the level is passed, and after the loop
        // directory names the deepest one.
        continue;
      case HostEntryKind::Missing:
        fault =
            "bulletin \1: its directory \2 is not there: a run stops with Runtime error 003; create it, or choose a name without a directory";
        break;
      case HostEntryKind::Refused:
        fault = "bulletin \1: its directory \2 cannot be reached: a run stops with Runtime error 005";
        break;
      case HostEntryKind::Unknown:
        AddFinding(Severity::Unknown, "bulletin \1: the host could not tell what its directory \2 is", path, directory);
        AddEntryDetail(entry);
        return false;
      default:
        fault = "bulletin \1: \2 is not a directory: a run stops with Runtime error 003";
        break;
    }
    AddFinding(Severity::Critical, fault, path, directory);
    AddEntryDetail(entry);
    return false;
  }
  if (directory.size() == 2 && directory[1] == ':') return true;  // a drive's root: DOS has no rights
  // Asked here because the loop has looked up nothing when the name has no directory of its own.
  InspectBoardName(directory, entry);
  if (entry.kind == HostEntryKind::Directory && !entry.writable) {
    AddFinding(
        Severity::Critical,
        "bulletin directory \1 may not be written by the running user: each bulletin is written there under a new name and renamed; a run stops with Runtime error 005",
        directory);
    AddEntryDetail(entry);
    return false;
  }
  return true;
}

// What an earlier run left under one of the host's own names, and what
// the next run does with it; false when there is nothing to tell.
bool TellLeftover(const HostOwnFileFacts& facts, std::string_view bulletin) {
  const std::string_view name = facts.name.View();
  switch (facts.leftover) {
    case HostLeftover::None:
      return false;
    case HostLeftover::Stale:
      AddFinding(Severity::Ok, "\1, left by a stopped or cut run: the next run deletes it first", name);
      return true;
    case HostLeftover::PutInPlace:
      AddFinding(Severity::Warning, "\1 is complete and \2 missing (a power cut): the next run puts it in place", name,
                 bulletin);
      return true;
    case HostLeftover::MaybeOnly:
      AddFinding(Severity::Warning,
                 "\1, an earlier version's, may be the only copy of the missing \2: kept until one is written", name,
                 bulletin);
      return true;
    case HostLeftover::ReadOnlyLock:
      AddFinding(Severity::Ok, "\1 is read-only: the next run clears that and takes it over", name);
      return true;
  }
  return false;
}

// What the run keeps and makes beside the bulletin: the lock file and the
// temporary names. Those of the plain bulletin's directory are told once.
bool CheckOwnFiles(std::string_view path, std::string_view plain) {
  DosName dosName;
  DosName plainName;
  if (MakeDosName(path, dosName).Failed() || MakeDosName(plain, plainName).Failed()) return true;
  // Kept in a flag instead of returning at once, so that further files in the way are told too.
  bool passable = true;
  HostOwnFileFacts facts;
  HostOwnFileFacts told;
  for (std::uint8_t index = 0; InspectHostOwnFile(dosName, index, facts); ++index) {
    if (!facts.present) continue;
    // For the colour bulletin the same index is asked for the plain one; equal names mean the
    // plain pass has already dealt with that file. In the plain pass both paths are equal and the
    // test is skipped.
    if (path != plain && InspectHostOwnFile(plainName, index, told) && told.name.View() == facts.name.View()) continue;
    if (facts.error.Failed()) {
      passable = false;
      AddFinding(
          Severity::Critical, "\1 in the bulletin's directory is in a run's way: a run stops with Runtime error \2; \3",
          facts.name.View(), RunErrorText(facts.error.number).View(),
          facts.foreignOwner ? HostFixText(HostFix::GiveToUser) : "remove it (a run makes it anew as a plain file)");
    } else if (!TellLeftover(facts, path)) {
      // No finding was added, so the detail line below would hang on an earlier one.
      continue;
    }
    AddFindingDetail(facts.details.View(), "", "");
  }
  return passable;
}

// The clusters a file of so many bytes takes.
std::uint32_t Clusters(std::uint32_t bytes, std::uint32_t clusterBytes) {
  // Rounds up: with clusters of 2048 bytes, 6434 gives 8481 / 2048 = 4, and 8898 gives 5. Zero
  // bytes give 0, which is how a missing old bulletin counts.
  return (bytes + clusterBytes - 1) / clusterBytes;
}

// Room on the disk, where the host tells it: each new bulletin is written
// whole while the old one still stands, and the old plain one goes before
// the colour one is written.
void CheckRoom(std::string_view path, std::uint32_t oldPlain) {
  DosName dosName;
  std::uint32_t freeBytes = 0;
  std::uint32_t clusterBytes = 0;
  // clusterBytes starts at 0 and is a divisor below, so this return must stay ahead of the
  // divisions.
  if (MakeDosName(path, dosName).Failed() || !ReadHostFreeSpace(dosName, freeBytes, clusterBytes)) return;
  const std::uint32_t free = freeBytes / clusterBytes;
  const std::uint32_t plain = Clusters(PlainBulletinBytes, clusterBytes);
  const bool plainFits = plain <= free;
  // plainFits is tested first, as free - plain would otherwise wrap around in unsigned arithmetic.
  // With 2048-byte clusters, 5 free and an old plain bulletin of 6434 bytes, the new one takes 4,
  // the old one gives 4 back, and the colour one's 5 just fit. Without the old one only 1 is left,
  // and the finding names the colour bulletin.
  if (plainFits && Clusters(ColorBulletinBytes, clusterBytes) <= free - plain + Clusters(oldPlain, clusterBytes))
    return;
  AddFinding(Severity::Critical,
             "the disk of \1 has \2 bytes free, too few for the \3 bulletin: a run stops with Runtime error 101; make "
             "room",
             path, DecimalText(static_cast<std::int32_t>(freeBytes)).View(), plainFits ? "colour" : "plain");
}

// The file in the bulletin's place: one a run may replace; its size.
std::uint32_t CheckBulletinFile(std::string_view path) {
  HostEntryFacts entry;
  InspectBoardName(path, entry);
  switch (entry.kind) {
    case HostEntryKind::Missing:
      AddFinding(Severity::Ok, "bulletin \1 would be written new", path);
      break;
    case HostEntryKind::File:
      // The first cause that applies is the one told. Giving the file to the user is proposed only
      // if another user owns it and it is not marked read-only; otherwise the advice is to allow
      // writing.
      if (!entry.writable || entry.readOnly)
        AddFinding(Severity::Critical,
                   "bulletin \1 may not be replaced by the running user: a run stops with Runtime error 005; \2", path,
                   entry.foreignOwner && !entry.readOnly ? HostFixText(HostFix::GiveToUser)
                                                         : HostFixText(HostFix::AllowWrite));
      else if (entry.replaceRefused)
        AddFinding(
            Severity::Critical,
            "bulletin \1 belongs to another user in a sticky directory, which lets no one else rename over it: a run stops with Runtime error 005; \2",
            path, HostFixText(HostFix::GiveToUser));
      else
        AddFinding(Severity::Ok, "bulletin \1 would be replaced", path);
      break;
    case HostEntryKind::Directory:
    case HostEntryKind::Other:
      AddFinding(Severity::Critical, "bulletin \1\2: a run stops with Runtime error 005; choose another name", path,
                 entry.kind == HostEntryKind::Directory ? " is a directory, not a file"
                                                        : " is a device or a pipe, not a file");
      break;
    case HostEntryKind::Refused:
      AddFinding(Severity::Critical,
                 "bulletin \1 cannot be reached by the running user: a run stops with Runtime error 005", path);
      break;
    case HostEntryKind::LinkLoop:
      AddFinding(Severity::Critical, "bulletin \1 is a loop of links: a run stops with Runtime error 003", path);
      break;
    default:
      AddFinding(Severity::Unknown, "bulletin \1: the host could not tell what is there", path);
      break;
  }
  AddEntryDetail(entry);
  // Only a file's size counts; 0 for the other kinds tells CheckRoom that replacing the plain
  // bulletin frees nothing.
  return entry.kind == HostEntryKind::File ? entry.size : 0;
}

}  // namespace

void CheckBulletins(std::string_view bulletinName, const BoardFile& log, const BoardFile& config) {
  // The paths below start with DefaultFilePath, so without it there is nothing to build them from.
  if (!HostConfig.DefaultFileFound) return;
  if (bulletinName.empty()) {
    AddFinding(Severity::Ok, "no bulletin name given, so no bulletin was looked at (hourplot-check BULL7)");
    // The directory does not depend on the bulletin's name, so it is still checked, as a step of
    // its own.
    StartRunStep();
    (void)CheckBulletinDirectory();
    return;
  }
  ShortString<80> plain(HostConfig.DefaultFilePath.View());
  plain.Append(bulletinName);
  ShortString<84> color(plain.View());
  color.Append(".cbs");
  // plain cuts what passes 80 characters, so the wanted length is compared with the one it got;
  // color has room for 4 more, so .cbs is not cut. A 12-character DD= and a name of 70 give 82
  // against 80. A plain path of 76 is whole, but its colour path of 80 is over the 79 of the
  // message.
  if (HostConfig.DefaultFilePath.Length() + bulletinName.size() > plain.Length() || color.Length() > MaxDosNameLength) {
    AddFinding(
        Severity::Critical,
        "bulletin \1\2: with .cbs the name is over 79 characters; a run stops with Runtime error 003; choose a shorter name or DD=",
        plain.View(), bulletinName.size() > 40 ? "..." : "");
    return;
  }
  AddFinding(Severity::Ok, "a run writes \1 and \2", plain.View(), color.View());
  // Both names are compared with the board's files before either is classified, so this finding
  // comes ahead of one about the form of the name.
  if (!CheckNotBoardFile(plain.View(), log, config) || !CheckNotBoardFile(color.View(), log, config)) return;
  if (!CheckBulletinName(plain.View(), false)) return;
  if (!CheckBulletinName(color.View(), true)) return;

  // The files: the plain bulletin's directory, its own files and the
  // bulletin; then the colour one's.
  StartRunStep();
  if (!CheckBulletinDirectory()) return;
  DosName dosName;
  if (MakeDosName(plain.View(), dosName).Failed()) return;
  // The checks below look at files, which a run writing to a device does not make.
  if (ClassifyBulletinName(dosName) == HostNameKind::Device) return;
  if (!CheckBulletinLevels(plain.View())) return;
  if (!CheckOwnFiles(plain.View(), plain.View())) return;
  // Kept for CheckRoom, since replacing this file frees its clusters before the colour bulletin is
  // written.
  const std::uint32_t oldPlain = CheckBulletinFile(plain.View());
  if (!CheckOwnFiles(color.View(), plain.View())) return;
  (void)CheckBulletinFile(color.View());
  CheckRoom(plain.View(), oldPlain);
}
