#include "dos/dos_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "dos/dos_error.h"
#include "dos/environment.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

std::string JoinHostPath(const std::string& directory, std::string_view level) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined.append(level);
  return joined;
}

// The spelling on disk of one level in directory, or empty when none matches.
std::string MatchLevel(const std::string& directory, std::string_view level) {
  struct stat info {};
  std::string exact = JoinHostPath(directory, level);
  if (lstat(exact.c_str(), &info) == 0) return std::string(level);
  std::string best;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return best;
  while (const dirent* entry = readdir(listing)) {
    std::string_view name(entry->d_name);
    if (EqualIgnoringCase(name, level) && (best.empty() || name < best)) best.assign(name);
  }
  closedir(listing);
  return best;
}

}  // namespace

std::string HostDirectoryOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

int ResolveDosName(std::string_view dosName, std::string& hostPath) {
  if (dosName.empty() || dosName.size() > MaxDosNameLength || IsSeparator(dosName.back())) return PathNotFound;

  std::string current;
  std::string_view rest = dosName;
  if (dosName.size() >= 2 && dosName[1] == ':') {
    char drive = UpperAscii(dosName[0]);
    if (drive < 'A' || drive > 'Z') return PathNotFound;
    std::string variable = "HOURPLOT_DRIVE_";
    variable.push_back(drive);
    if (!FindEnvironmentValue(variable, current) || current.empty()) return PathNotFound;
    rest.remove_prefix(2);  // "C:QX" is read as "C:\QX"
  } else if (IsSeparator(dosName[0])) {
    current = "/";
  } else {
    current = ".";
  }

  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view level = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (level.empty()) continue;
    std::string onDisk = MatchLevel(current, level);
    if (rest.empty()) {
      current = JoinHostPath(current, onDisk.empty() ? level : std::string_view(onDisk));
      break;
    }
    if (onDisk.empty()) return PathNotFound;
    current = JoinHostPath(current, onDisk);
    struct stat info {};
    if (stat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return PathNotFound;
  }
  hostPath = current;
  return 0;
}
