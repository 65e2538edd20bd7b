#include "dos/posix/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "dos/posix/process.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// What one run learnt: a level of a directory and the host path it resolved
// to. Directories do not change during a run, so each is looked up once;
// a board's home may hold thousands of files.
struct ResolvedLevel {
  std::array<char, 512> key{};  // directory, "/", level as given
  std::array<char, 512> path{};
  bool used = false;
};
std::array<ResolvedLevel, 24> Resolved;
alignas(8) std::array<char, 32768> ListingBuffer;
std::size_t NextResolved = 0;

bool MakeKey(const HostPath& directory, std::string_view level, std::array<char, 512>& key) {
  if (directory.length + 1 + level.size() + 1 > key.size()) return false;
  std::memcpy(key.data(), directory.text.data(), directory.length);
  key[directory.length] = '/';
  std::memcpy(key.data() + directory.length + 1, level.data(), level.size());
  key[directory.length + 1 + level.size()] = '\0';
  return true;
}

const ResolvedLevel* FindResolved(const std::array<char, 512>& key) {
  for (const ResolvedLevel& entry : Resolved)
    if (entry.used && std::strcmp(entry.key.data(), key.data()) == 0) return &entry;
  return nullptr;
}

void RememberResolved(const std::array<char, 512>& key, const HostPath& path) {
  if (path.length + 1 > ResolvedLevel{}.path.size()) return;
  ResolvedLevel& entry = Resolved[NextResolved];
  NextResolved = (NextResolved + 1) % Resolved.size();
  entry.key = key;
  std::memcpy(entry.path.data(), path.text.data(), path.length + 1);
  entry.used = true;
}

bool Exists(const HostPath& path) {
  struct stat info {};
  return lstat(path.text.data(), &info) == 0;
}

// directory + "/" + the spelling on disk of level: the exact spelling, the
// upper-case one (what DOS leaves on disk, and the first in byte order of
// all spellings), else the first case-insensitive match in byte order, else
// the level as given. False when the result would not fit.
bool MatchLevel(const HostPath& directory, std::string_view level, HostPath& result, bool& found) {
  result = directory;
  if (result.length == 0 || result.text[result.length - 1] != '/')
    if (!result.Append("/")) return false;
  const std::size_t stem = result.length;
  if (!result.Append(level)) return false;
  found = Exists(result);
  if (found) return true;

  std::array<char, 256> upper{};
  if (level.size() >= upper.size()) return true;
  bool differs = false;
  for (std::size_t i = 0; i < level.size(); ++i) {
    upper[i] = UpperAscii(level[i]);
    differs = differs || upper[i] != level[i];
  }
  if (differs) {
    result.length = stem;
    (void)result.Append({upper.data(), level.size()});
    found = Exists(result);
    if (found) return true;
  }

  std::array<char, 256> best{};
  bool haveBest = false;
  // Read with getdents64 into a static buffer: opendir would allocate.
  int listing = open(directory.text.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing >= 0) {
    for (;;) {
      long got = syscall(SYS_getdents64, listing, ListingBuffer.data(), ListingBuffer.size());
      if (got <= 0) break;
      for (long offset = 0; offset < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(ListingBuffer.data() + offset);
        offset += entry->d_reclen;
        std::string_view name(entry->d_name);
        if (!EqualIgnoringCase(name, level)) continue;
        if (!haveBest || name < std::string_view(best.data(), level.size())) {
          std::memcpy(best.data(), name.data(), name.size());
          haveBest = true;
        }
      }
    }
    close(listing);
  }
  result.length = stem;
  (void)result.Append(haveBest ? std::string_view(best.data(), level.size()) : level);
  found = haveBest;
  return true;
}

bool IsDirectory(const HostPath& path) {
  struct stat info {};
  return stat(path.text.data(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool HostPath::Append(std::string_view part) {
  if (length + part.size() + 1 > text.size()) return false;
  std::memcpy(text.data() + length, part.data(), part.size());
  length += part.size();
  text[length] = '\0';
  return true;
}

bool HostPath::Assign(std::string_view part) {
  length = 0;
  text[0] = '\0';
  return Append(part);
}

void ForgetResolvedNames() {
  for (ResolvedLevel& entry : Resolved) entry.used = false;
  NextResolved = 0;
}

bool HostDirectoryOf(std::string_view hostPath, HostPath& directory) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string_view::npos) return directory.Assign(".");
  return directory.Assign(slash == 0 ? std::string_view("/") : std::string_view(hostPath.data(), slash));
}

DosError ResolveDosName(const DosName& name, HostPath& hostPath) {
  std::string_view rest = name.View();
  HostPath current;
  // With a drive, ".." stops at the drive's root, as on DOS.
  std::size_t driveRoot = 0;
  bool haveDrive = false;
  if (rest.size() >= 2 && rest[1] == ':') {
    char drive = UpperAscii(rest[0]);
    if (drive < 'A' || drive > 'Z') return PathNotFound;
    const char variable[] = {'H', 'O', 'U', 'R', 'P', 'L', 'O', 'T', '_', 'D', 'R', 'I', 'V', 'E', '_', drive};
    std::string_view root;
    if (!FindEnvironmentValue({variable, sizeof variable}, root) || root.empty()) return PathNotFound;
    if (!current.Assign(root)) return PathNotFound;
    while (current.length > 1 && current.text[current.length - 1] == '/') current.text[--current.length] = '\0';
    driveRoot = current.length;
    haveDrive = true;
    rest.remove_prefix(2);  // "C:QX" is read as "C:\QX"
  } else if (IsDosSeparator(rest[0])) {
    (void)current.Assign("/");
  } else {
    (void)current.Assign(".");
  }

  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsDosSeparator(rest[end])) ++end;
    const std::string_view level(rest.data(), end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (level.empty() || level == ".") continue;
    const bool last = rest.empty();
    if (haveDrive && level == "..") {
      if (current.length > driveRoot) {
        std::size_t slash = current.View().find_last_of('/');
        current.length = slash < driveRoot ? driveRoot : slash;
        current.text[current.length] = '\0';
      }
      if (last) break;
      continue;
    }

    std::array<char, 512> key{};
    const bool keyed = MakeKey(current, level, key);
    if (const ResolvedLevel* known = keyed ? FindResolved(key) : nullptr) {
      (void)current.Assign(known->path.data());
      continue;
    }
    HostPath next;
    bool found = false;
    if (!MatchLevel(current, level, next, found)) return PathNotFound;
    if (!last) {
      if (!found || !IsDirectory(next)) return PathNotFound;
      if (keyed) RememberResolved(key, next);
    } else if (found && keyed) {
      RememberResolved(key, next);
    }
    current = next;
  }
  hostPath = current;
  return NoError;
}
