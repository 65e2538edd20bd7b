#include "dos/posix/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/ascii.h"
#include "dos/posix/errors.h"
#include "dos/posix/process.h"

namespace {

constexpr int MaxLinks = 40;  // what Linux follows before ELOOP
constexpr std::size_t MaxLevels = 48;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// What one run learnt of a level of a DOS name ("C:\BBS\QX.CNF" has the
// levels "C:", "C:\BBS" and "C:\BBS\QX.CNF"): its spelling on disk and, for
// a directory, its open handle. Each level is looked up once per run; a
// board's home may hold thousands of files. The handles stay open for the
// run, so every later name under a level reaches the very directory the
// first lookup found, whatever is renamed meanwhile.
struct ResolvedLevel {
  std::array<char, 96> key{};  // the DOS name up to the level, as given
  std::array<char, 256> spelling{};
  int handle = -1;  // -1 for a file, or a directory not opened
  bool used = false;
};
std::array<ResolvedLevel, 64> Resolved;
alignas(8) std::array<char, 32768> ListingBuffer;
// Directory handles read to their end since they were opened, by number:
// only those need a seek back before the next listing.
std::array<bool, 256> Listed{};

void NoteOpened(int handle) {
  if (handle >= 0 && static_cast<std::size_t>(handle) < Listed.size()) Listed[static_cast<std::size_t>(handle)] = false;
}

ResolvedLevel* FindResolved(std::string_view key) {
  for (ResolvedLevel& entry : Resolved)
    if (entry.used && std::string_view(entry.key.data()) == key) return &entry;
  return nullptr;
}

// The walk's handle becomes the run's when there is room; else the walk
// keeps owning it.
void RememberResolved(std::string_view key, std::string_view spelling, HostName& walk) {
  if (key.size() >= ResolvedLevel{}.key.size()) return;
  ResolvedLevel* entry = FindResolved(key);
  for (std::size_t i = 0; entry == nullptr && i < Resolved.size(); ++i)
    if (!Resolved[i].used) entry = &Resolved[i];
  if (entry == nullptr || (entry->handle >= 0 && walk.owned)) return;
  entry->key = {};
  std::memcpy(entry->key.data(), key.data(), key.size());
  entry->spelling = {};
  std::memcpy(entry->spelling.data(), spelling.data(), spelling.size());
  entry->used = true;
  if (walk.owned && walk.directory >= 0) {
    entry->handle = walk.directory;
    walk.owned = false;
  }
}

bool SetName(HostName& place, std::string_view name) {
  if (name.size() >= place.name.size()) return false;
  std::memcpy(place.name.data(), name.data(), name.size());
  place.name[name.size()] = '\0';
  place.length = name.size();
  return true;
}

// place's directory becomes handle, owned; an owned one before is closed.
void MoveTo(HostName& place, int handle) {
  place.Release();
  place.directory = handle;
  place.owned = true;
}

// A directory handle for lookups and listing; where it may only be
// searched, not read, a handle that still serves the lookups. Opening never
// follows a link.
int OpenDirectoryAt(int directory, const char* name) {
  int handle = openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0 && errno == EACCES) handle = openat(directory, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  NoteOpened(handle);
  return handle;
}

// The first case-insensitive match of level in byte order, read with
// getdents64 into a static buffer (opendir would allocate).
bool ScanForSpelling(int directory, std::string_view level, std::array<char, 256>& best) {
  bool haveBest = false;
  const auto number = static_cast<std::size_t>(directory);
  const bool fresh = number < Listed.size() && !Listed[number];
  if (!fresh && lseek(directory, 0, SEEK_SET) != 0) return false;  // a handle that may not be listed
  if (number < Listed.size()) Listed[number] = true;
  for (;;) {
    long got = syscall(SYS_getdents64, directory, ListingBuffer.data(), ListingBuffer.size());
    if (got <= 0) break;
    for (long offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(ListingBuffer.data() + offset);
      offset += entry->d_reclen;
      std::string_view name(entry->d_name);
      if (!EqualIgnoringCase(name, level)) continue;
      if (!haveBest || name < std::string_view(best.data(), level.size())) {
        std::memcpy(best.data(), name.data(), name.size());
        best[name.size()] = '\0';
        haveBest = true;
      }
    }
  }
  return haveBest;
}

// The spelling on disk of level in directory: the exact one, the upper-case
// one (what DOS leaves on disk, and the first in byte order of all
// spellings), else the first case-insensitive match, else level as given.
// info is what stands at the spelling found, when the answer came from a
// look at it; seen tells so. exactMissing: the caller has just found
// nothing of the exact spelling.
bool MatchLevel(int directory, std::string_view level, std::array<char, 256>& spelling, struct stat& info, bool& seen,
                bool exactMissing = false) {
  seen = true;
  std::memcpy(spelling.data(), level.data(), level.size());
  spelling[level.size()] = '\0';
  int exactError = ENOENT;
  if (!exactMissing) {
    if (fstatat(directory, spelling.data(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
    exactError = errno;
  }
  bool differs = false;
  for (std::size_t i = 0; i < level.size(); ++i) {
    spelling[i] = UpperAscii(level[i]);
    differs = differs || spelling[i] != level[i];
  }
  if (differs && fstatat(directory, spelling.data(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
  seen = false;
  if (ScanForSpelling(directory, level, spelling)) return true;
  std::memcpy(spelling.data(), level.data(), level.size());
  seen = exactError == ENOENT;  // nothing of the name as given, the spelling kept
  return false;
}

DosError EnterDirectory(HostName& place, LinkChain& chain, bool chainEnds);

// Whether the rule lets the chain go on through a link of info's owner:
// the running user's and root's always; another user's only when the
// chain has met no other user's before.
DosError AdmitLink(const struct stat& info, LinkChain& chain) {
  if (++chain.hops > MaxLinks) return PathNotFound;
  if (info.st_uid == geteuid() || info.st_uid == 0) return NoError;
  if (chain.foreign && info.st_uid != chain.owner) return AccessDenied;
  chain.foreign = true;
  chain.owner = info.st_uid;
  return NoError;
}

// place moves along a link's text: each level but the last entered as a
// directory is, links included; place then names the last.
DosError FollowLinkText(HostName& place, std::string_view text, LinkChain& chain) {
  if (text[0] == '/') {
    int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return PathNotFound;
    MoveTo(place, root);
  }
  for (;;) {
    const std::size_t slash = text.find('/');
    const std::string_view part(text.data(), slash == std::string_view::npos ? text.size() : slash);
    if (slash == std::string_view::npos) {
      // The last component; "x/" or "x/." or "x/.." name a directory.
      return SetName(place, part.empty() ? std::string_view(".") : part) ? NoError : PathNotFound;
    }
    text.remove_prefix(slash + 1);
    if (part.empty() || part == ".") continue;
    if (!SetName(place, part)) return PathNotFound;
    if (DosError error = EnterDirectory(place, chain, false); error.Failed()) return error;
  }
}

// place names a symbolic link (info its lstat): under the link rule, place
// moves to the directory the link's text leads to and names the text's
// last component there; unmoved if the link has just been replaced.
DosError StepThroughLink(HostName& place, const struct stat& info, LinkChain& chain) {
  if (DosError error = AdmitLink(info, chain); error.Failed()) return error;
  std::array<char, 4096> link{};
  ssize_t length = readlinkat(place.directory, place.Name(), link.data(), link.size());
  if (length < 0 && errno == EINVAL) return NoError;  // no link any more: the caller looks again
  if (length < 0) return DosErrorFor(errno, IoStep::Open, true);
  if (length == 0 || static_cast<std::size_t>(length) == link.size()) return PathNotFound;
  return FollowLinkText(place, std::string_view(link.data(), static_cast<std::size_t>(length)), chain);
}

// Replaces place's directory with the directory place names in it,
// following links under the rule. Where the chain ends, a foreign link's
// owner must own the directory reached; the levels of a link's text on the
// way need not be theirs.
DosError EnterDirectory(HostName& place, LinkChain& chain, bool chainEnds) {
  for (;;) {
    int next = OpenDirectoryAt(place.directory, place.Name());
    if (next >= 0) {
      struct stat info {};
      if (chainEnds && chain.foreign && (fstat(next, &info) != 0 || info.st_uid != chain.owner)) {
        close(next);
        return AccessDenied;
      }
      MoveTo(place, next);
      return NoError;
    }
    if (errno != ENOTDIR && errno != ELOOP) return errno == ENOENT ? PathNotFound : DosErrorFor(errno, IoStep::Open);
    struct stat info {};
    if (fstatat(place.directory, place.Name(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode))
      return PathNotFound;
    if (DosError error = StepThroughLink(place, info, chain); error.Failed()) return error;
  }
}

// The drive's path in one call that follows no link of any kind; false
// where the kernel cannot (before Linux 5.6, or a filter that refuses the
// call), and so the walk below does it.
bool OpenWithoutLinks(const char* path, int& handle) {
  static bool unavailable = false;
  if (unavailable) return false;
  for (const std::uint64_t flags : {std::uint64_t{O_RDONLY}, std::uint64_t{O_PATH}}) {
    open_how how{};
    how.flags = flags | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    handle = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    if (handle >= 0 || errno != EACCES) break;
  }
  if (handle >= 0 || errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ENAMETOOLONG) return true;
  if (errno != ELOOP) unavailable = true;  // ENOSYS, EPERM from a filter, EINVAL: not this kernel's
  return false;
}

// The drive's path one level at a time from "/" or the current directory,
// each level entered as a DOS level is, under the link rule.
// "/" is nobody's to swap, so a first level that is a directory is opened
// by its whole name: a link there is refused by O_NOFOLLOW and taken level
// by level after. (An emulator's root for the program's own libraries,
// qemu-user's -L, takes "/" but not a name it lacks.) -1 when it is not.
int OpenFirstLevel(std::string_view& path) {
  if (path[0] != '/') return -1;
  const std::size_t slash = path.find('/', 1);
  const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
  std::array<char, 256> first{};
  // No substr: a Debug build links it to the throwing run-time.
  const std::string_view level(path.data() + 1, end - 1);
  if (level.empty() || end >= first.size() || level == "." || level == "..") return -1;
  std::memcpy(first.data(), path.data(), end);
  const int start = OpenDirectoryAt(AT_FDCWD, first.data());
  if (start >= 0) path.remove_prefix(end);
  return start;
}

DosError WalkDrivePath(std::string_view path, HostName& place) {
  const char* const whole = path.data();
  int start = OpenFirstLevel(path);
  if (start < 0) start = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (start < 0) return PathNotFound;
  MoveTo(place, start);
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part(path.data(), slash == std::string_view::npos ? path.size() : slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (!SetName(place, part)) return PathNotFound;
    LinkChain chain;
    if (DosError error = EnterDirectory(place, chain, true); error.Failed()) {
      if (error != AccessDenied) return PathNotFound;
      // The checker names the level: the drive's path up to this part.
      const auto through = static_cast<std::size_t>(part.data() + part.size() - whole);
      const std::size_t kept = through < place.driveRefused.size() ? through : place.driveRefused.size() - 1;
      std::memcpy(place.driveRefused.data(), whole, kept);
      place.driveRefused[kept] = '\0';
      return error;
    }
  }
  return NoError;
}

// The handle of where a name starts: the drive's root, the root, or the
// current directory. The drive's path is the operator's, but its levels
// may be the board user's (a home directory), so links in it are followed
// only under the rule, and the kernel follows none by itself.
DosError OpenStart(std::string_view tag, std::string_view root, HostName& place) {
  if (ResolvedLevel* known = FindResolved(tag); known != nullptr && known->handle >= 0) {
    place.Release();
    place.directory = known->handle;
    return NoError;
  }
  std::array<char, 4096> path{};
  if (root.size() >= path.size()) return PathNotFound;
  std::memcpy(path.data(), root.data(), root.size());
  int handle = -1;
  if (OpenWithoutLinks(path.data(), handle)) {
    if (handle < 0) return PathNotFound;
    NoteOpened(handle);
    MoveTo(place, handle);
  } else if (DosError error = WalkDrivePath(root, place); error.Failed()) {
    return error;
  }
  RememberResolved(tag, ".", place);
  return NoError;
}

// A DOS name taken apart: where it starts (tag: "C:", "/" or "."; root:
// the host directory), its levels, and the key of each: the DOS name up to
// it. With a drive, ".." stops at the drive's root, as on DOS: it is taken
// off the levels before any is looked up. Without one, ".." is the host's.
struct DosLevels {
  std::string_view root = ".";
  std::array<std::string_view, MaxLevels> levels{};
  std::size_t count = 0;
  std::array<char, 96> key{};
  std::array<std::size_t, MaxLevels + 1> keyEnd{};
  std::string_view KeyUpTo(std::size_t level) const { return {key.data(), keyEnd[level]}; }
};

// The keys of the levels: the tag (its drive letter upper-cased), then
// each level after a backslash.
DosError MakeLevelKeys(std::string_view tag, DosLevels& dos) {
  std::size_t length = tag.size();
  std::memcpy(dos.key.data(), tag.data(), tag.size());
  dos.key[0] = UpperAscii(dos.key[0]);
  dos.keyEnd[0] = length;
  for (std::size_t i = 0; i < dos.count; ++i) {
    if (length + 1 + dos.levels[i].size() >= dos.key.size()) return PathNotFound;
    dos.key[length++] = '\\';
    std::memcpy(dos.key.data() + length, dos.levels[i].data(), dos.levels[i].size());
    length += dos.levels[i].size();
    dos.keyEnd[i + 1] = length;
  }
  return NoError;
}

// The levels of rest, in order; on a drive, ".." takes off the one before.
DosError TakeLevels(std::string_view rest, bool onDrive, DosLevels& dos) {
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsDosSeparator(rest[end])) ++end;
    const std::string_view level(rest.data(), end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (level.empty() || level == ".") continue;
    if (onDrive && level == "..") {
      if (dos.count > 0) --dos.count;
      continue;
    }
    if (dos.count == dos.levels.size() || level.size() >= 256) return PathNotFound;
    dos.levels[dos.count++] = level;
  }
  return NoError;
}

DosError SplitDosName(const DosName& name, DosLevels& dos) {
  std::string_view rest = name.View();
  std::string_view tag = ".";
  if (rest.size() >= 2 && rest[1] == ':') {
    const char drive = UpperAscii(rest[0]);
    if (drive < 'A' || drive > 'Z') return PathNotFound;
    const char variable[] = {'H', 'O', 'U', 'R', 'P', 'L', 'O', 'T', '_', 'D', 'R', 'I', 'V', 'E', '_', drive};
    if (!FindEnvironmentValue({variable, sizeof variable}, dos.root) || dos.root.empty()) return PathNotFound;
    tag = std::string_view(rest.data(), 2);
    rest.remove_prefix(2);  // "C:QX" is read as "C:\QX"
  } else if (!rest.empty() && IsDosSeparator(rest[0])) {
    tag = dos.root = "/";
  }
  if (DosError error = TakeLevels(rest, tag.size() == 2, dos); error.Failed()) return error;
  return MakeLevelKeys(tag, dos);
}

// place becomes the directory of the name's last level: from the deepest
// one this run has opened already, each further level entered in turn.
DosError EnterDirectories(const DosLevels& dos, HostName& place) {
  std::size_t level = dos.count == 0 ? 0 : dos.count - 1;
  for (; level > 0; --level) {
    const ResolvedLevel* known = FindResolved(dos.KeyUpTo(level));
    if (known != nullptr && known->handle >= 0) {
      place.directory = known->handle;
      break;
    }
  }
  if (level == 0)
    if (DosError error = OpenStart(dos.KeyUpTo(0), dos.root, place); error.Failed()) return error;
  for (; level + 1 < dos.count; ++level) {
    std::array<char, 256> spelling{};
    if (const ResolvedLevel* known = FindResolved(dos.KeyUpTo(level + 1)); known != nullptr) {
      spelling = known->spelling;
    } else {
      // Most levels are directories of that very spelling: opened at once,
      // without a look first.
      if (!SetName(place, dos.levels[level])) return PathNotFound;
      const int next = OpenDirectoryAt(place.directory, place.Name());
      if (next >= 0) {
        MoveTo(place, next);
        RememberResolved(dos.KeyUpTo(level + 1), dos.levels[level], place);
        continue;
      }
      struct stat info {};
      bool seen = false;
      if (errno != ENOENT) {
        std::memcpy(spelling.data(), place.Name(), place.length + 1);  // a link, or no directory: entered below
      } else if (!MatchLevel(place.directory, dos.levels[level], spelling, info, seen, true)) {
        return PathNotFound;
      }
    }
    (void)SetName(place, spelling.data());
    LinkChain chain;
    if (DosError error = EnterDirectory(place, chain, true); error.Failed()) return error;
    RememberResolved(dos.KeyUpTo(level + 1), spelling.data(), place);
  }
  return NoError;
}

}  // namespace

void HostName::Release() {
  if (owned && directory >= 0) close(directory);
  directory = -1;
  owned = false;
}

int HostName::TakeDirectory() {
  if (owned) {
    owned = false;
    const int handle = directory;
    directory = -1;
    return handle;
  }
  return directory < 0 ? -1 : fcntl(directory, F_DUPFD_CLOEXEC, 0);
}

unsigned Forgotten = 0;

unsigned ResolvedNamesForgotten() { return Forgotten; }

void ForgetResolvedNames() {
  ++Forgotten;
  for (ResolvedLevel& entry : Resolved) {
    if (entry.handle >= 0) close(entry.handle);
    entry = ResolvedLevel{};
  }
}

DosError ResolveDosName(const DosName& name, HostName& place) {
  place.Release();
  place.seenNow = false;
  place.foreign = false;
  place.driveRefused[0] = '\0';
  DosLevels dos;
  if (DosError error = SplitDosName(name, dos); error.Failed()) return error;
  if (DosError error = EnterDirectories(dos, place); error.Failed()) return error;
  if (dos.count == 0) {  // the drive's root, or "\" itself
    (void)SetName(place, ".");
    return NoError;
  }
  // The last level's spelling, found or not, is looked up once: a new
  // bulletin's name is looked at before its directory is locked and again
  // after. Whether something stands there now, the caller looks itself.
  if (const ResolvedLevel* known = FindResolved(dos.KeyUpTo(dos.count)); known != nullptr) {
    (void)SetName(place, known->spelling.data());
    return NoError;
  }
  std::array<char, 256> spelling{};
  place.seenExists = MatchLevel(place.directory, dos.levels[dos.count - 1], spelling, place.seen, place.seenNow);
  (void)SetName(place, spelling.data());
  HostName none;  // a file level keeps no handle
  RememberResolved(dos.KeyUpTo(dos.count), spelling.data(), none);
  return NoError;
}

DosError FollowLinks(HostName& place, struct stat& info, bool& exists) {
  LinkChain chain;
  for (;;) {
    if (place.seenNow) {  // the lookup has just looked
      place.seenNow = false;
      info = place.seen;
      if (!place.seenExists) {
        exists = false;
        break;
      }
    } else if (fstatat(place.directory, place.Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return DosErrorFor(errno, IoStep::Open, true);
      exists = false;
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      break;
    }
    if (DosError error = StepThroughLink(place, info, chain); error.Failed()) return error;
  }
  place.foreign = chain.foreign;
  place.foreignOwner = chain.owner;
  if (!chain.foreign) return NoError;
  // A dangling chain: the owner of the directory the file would be made in.
  // Either way the link's owner must be able to write that directory, as
  // its owner or as anyone: a sticky place of everybody's, such as /tmp,
  // then keeps the sticky rule for them (the run removes nothing there
  // that they could not).
  struct stat directory {};
  if (fstat(place.directory, &directory) != 0) return AccessDenied;
  const bool writable =
      (directory.st_uid == chain.owner && (directory.st_mode & S_IWUSR) != 0) || (directory.st_mode & S_IWOTH) != 0;
  if (!writable) return AccessDenied;
  return (exists ? info.st_uid : directory.st_uid) == chain.owner ? NoError : AccessDenied;
}
