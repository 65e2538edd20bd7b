// What Linux can tell of a board's name without opening it: the kind of
// entry, and whether the running user may write it (faccessat with the
// effective ids, as the open would be checked), with owner and mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "dos/ascii.h"
#include "dos/host.h"
#include "dos/posix/names.h"
#include "dos/posix/process.h"
#include "dos/posix/reserved_names.h"

namespace {

// "owner 1000:1000, mode 0644, checked as uid 33"
void DescribeOwner(const struct stat& info, HostEntryFacts& facts) {
  facts.details.Assign("owner ");
  AppendNumber(facts.details, info.st_uid);
  facts.details.Append(':');
  AppendNumber(facts.details, info.st_gid);
  facts.details.Append(", mode ");
  AppendNumber(facts.details, info.st_mode & 07777U, 8, 4);
  facts.details.Append(", checked as uid ");
  AppendNumber(facts.details, geteuid());
}

// A drive X: stands for HOURPLOT_DRIVE_X; false, with what to set, when
// it names none.
bool DriveMapped(std::string_view name, HostEntryFacts& facts) {
  if (name.size() < 2 || name[1] != ':') return true;
  const char drive = UpperAscii(name[0]);
  const char variable[] = {'H', 'O', 'U', 'R', 'P', 'L', 'O', 'T', '_', 'D', 'R', 'I', 'V', 'E', '_', drive};
  std::string_view root;
  if (drive >= 'A' && drive <= 'Z' && FindEnvironmentValue({variable, sizeof variable}, root) && !root.empty())
    return true;
  facts.kind = HostEntryKind::NoDrive;
  facts.details.Assign("set ");
  facts.details.Append({variable, sizeof variable});
  facts.details.Append(" to the directory the emulator mounts as ");
  facts.details.Append(drive);
  facts.details.Append(':');
  return false;
}

// Where the handle's directory is, for the report: the name the kernel
// keeps for it, and the level's spelling on disk.
void DescribePlace(const HostName& place, HostEntryFacts& facts) {
  ShortString<31> link("/proc/self/fd/");
  AppendNumber(link, static_cast<std::uint32_t>(place.directory));
  std::array<char, 32> linkName{};
  for (std::size_t i = 0; i < link.Length(); ++i) linkName[i] = link.At(i + 1);
  std::array<char, 256> directory{};
  const ssize_t length = readlink(linkName.data(), directory.data(), directory.size() - 1);
  if (length <= 0) return;
  facts.hostName.Assign({directory.data(), static_cast<std::size_t>(length)});
  if (std::strcmp(place.Name(), ".") == 0) return;
  if (facts.hostName.View() != "/") facts.hostName.Append('/');
  facts.hostName.Append(place.Name());
}

}  // namespace

void InspectHostEntry(const DosName& name, HostEntryFacts& facts) {
  facts = {};
  if (!DriveMapped(name.View(), facts)) return;
  HostName place;
  const DosError resolved = ResolveDosName(name, place);
  if (resolved == AccessDenied) {
    facts.kind = HostEntryKind::Refused;
    if (place.driveRefused[0] == '\0') {
      facts.details.Assign("a symbolic link above it that a run does not follow (see hourplot(1), the link rule)");
      return;
    }
    // The level of HOURPLOT_DRIVE_X's path that is a link the rule refuses.
    facts.hostName.Assign(place.driveRefused.data());
    facts.details.Assign("a symbolic link in HOURPLOT_DRIVE_");
    facts.details.Append(UpperAscii(name.View()[0]));
    facts.details.Append("'s own path that a run does not follow (hourplot(1)): name the real directory there");
    return;
  }
  if (resolved.Failed()) {
    facts.kind = HostEntryKind::Missing;  // a level above it is missing or no directory
    return;
  }
  // A link is named as the link, with its owner: that is what to mend.
  DescribePlace(place, facts);
  struct stat link {};
  const bool isLink = fstatat(place.directory, place.Name(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode);
  struct stat info {};
  bool exists = false;
  const DosError followed = FollowLinks(place, info, exists);
  if (followed == AccessDenied) {
    facts.kind = HostEntryKind::Refused;
    facts.details.Assign("a symbolic link of uid ");
    AppendNumber(facts.details, isLink ? link.st_uid : 0, 10, 1);
    facts.details.Append(" that a run as uid ");
    AppendNumber(facts.details, geteuid(), 10, 1);
    facts.details.Append(" does not follow (hourplot(1), the link rule): put the file itself in its place");
    return;
  }
  if (followed == PathNotFound && isLink) {
    facts.kind = HostEntryKind::LinkLoop;
    facts.details.Assign("a symbolic link that leads round in a loop, or through more than 40 links");
    return;
  }
  if (followed.Failed()) {
    facts.kind = HostEntryKind::Unknown;
    return;
  }
  if (isLink) DescribePlace(place, facts);
  if (!exists) {
    facts.kind = HostEntryKind::Missing;
    return;
  }
  DescribeOwner(info, facts);
  facts.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFU : static_cast<std::uint32_t>(info.st_size);
  facts.readOnly = (info.st_mode & 0222U) == 0;
  if (S_ISREG(info.st_mode)) {
    facts.kind = HostEntryKind::File;
    facts.writable = faccessat(place.directory, place.Name(), W_OK, AT_EACCESS) == 0;
    const uid_t self = geteuid();
    facts.foreignOwner = info.st_uid != self && self != 0;
    // In a sticky directory only the file's owner, the directory's or root
    // may rename over it.
    struct stat directory {};
    if (self != 0 && info.st_uid != self && fstat(place.directory, &directory) == 0 &&
        (directory.st_mode & S_ISVTX) != 0 && directory.st_uid != self)
      facts.replaceRefused = true;
  } else if (S_ISDIR(info.st_mode)) {
    facts.kind = HostEntryKind::Directory;
    facts.writable = faccessat(place.directory, place.Name(), W_OK | X_OK, AT_EACCESS) == 0;
  } else {
    facts.kind = HostEntryKind::Other;
  }
}

// Linux creates any name but for "/", which a DOS name cannot hold. A
// wildcard it refuses as DOS does, since the board, a DOS program, could
// never open such a bulletin; and the names a run keeps beside the
// bulletins, in any case, since the case-blind lookup finds the lock file
// or the temporary file under them.
HostNameKind ClassifyBulletinName(const DosName& name) {
  const std::string_view text = name.View();
  if (HasDosWildcard(text)) return HostNameKind::Invalid;
  const std::size_t start = LastLevelStart(text);
  const std::string_view file(text.data() + start, text.size() - start);
  for (std::string_view reserved : ReservedNames) {
    bool same = file.size() == reserved.size();
    for (std::size_t i = 0; same && i < file.size(); ++i) same = UpperAscii(file[i]) == UpperAscii(reserved[i]);
    if (same) return HostNameKind::Reserved;
  }
  return HostNameKind::Ordinary;
}

namespace {

// What a run meets at one of its own names in the directory (info its
// lstat). The lock file is opened for reading and writing, never through
// a link, and must be a regular file; one that others could open, or one
// the run may not open but others could, it replaces. The temporary file
// is removed and made anew, which a directory, or another's file in a
// sticky directory, prevents.
void JudgeOwnFile(int directory, const char* name, const struct stat& dir, const struct stat& info, bool lock,
                  HostOwnFileFacts& facts) {
  const uid_t self = geteuid();
  if (!lock) {
    if (!LeftoverRemovable(info, dir, self)) {
      facts.error = AccessDenied;
      facts.foreignOwner = !S_ISDIR(info.st_mode);
    }
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    facts.error = AccessDenied;
  } else if (faccessat(directory, name, R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
             !LockFileOpenToOthers(info, dir)) {
    facts.error = AccessDenied;
    facts.foreignOwner = info.st_uid != self;
  }
}

}  // namespace

bool InspectHostOwnFile(const DosName& bulletin, std::uint8_t index, HostOwnFileFacts& facts) {
  facts = {};
  if (index >= ReservedNames.size()) return false;
  facts.name.Assign(ReservedNames[index]);
  HostName place;
  if (ResolveDosName(bulletin, place).Failed()) return true;  // the bulletin's own finding tells
  struct stat dir {};
  struct stat info {};
  if (fstat(place.directory, &dir) != 0) return true;
  const char* name = index == 0 ? LockFileName : LockedTemporaryName;
  if (fstatat(place.directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
  facts.present = true;
  JudgeOwnFile(place.directory, name, dir, info, index == 0, facts);
  if (index != 0 && !facts.error.Failed() && S_ISREG(info.st_mode)) facts.leftover = HostLeftover::Stale;
  facts.details.Assign(S_ISLNK(info.st_mode)    ? "a symbolic link, "
                       : S_ISDIR(info.st_mode)  ? "a directory, "
                       : S_ISFIFO(info.st_mode) ? "a FIFO, "
                       : S_ISSOCK(info.st_mode) ? "a socket, "
                       : S_ISREG(info.st_mode)  ? ""
                                                : "a device, ");
  HostEntryFacts described;
  DescribeOwner(info, described);
  facts.details.Append(described.details.View());
  if ((dir.st_mode & S_ISVTX) != 0) facts.details.Append(", in a sticky directory");
  return true;
}

std::string_view HostFixText(HostFix fix) {
  switch (fix) {
    case HostFix::SetHome:
      return "in a shell, quoted: QXPATH='C:\\QX'";
    case HostFix::AllowWrite:
      return "chmod u+w";
    case HostFix::ClearHidden:
      return "";
    case HostFix::GiveToUser:
      return "chown, as root, to the board's user";
    case HostFix::LineEnds:
      return "unix2dos qx.cnf (package dos2unix)";
  }
  return "";
}

bool ReadHostFreeSpace(const DosName&, std::uint32_t&, std::uint32_t&) { return false; }
