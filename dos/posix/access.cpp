// What Linux can tell of a board's name without opening it: the kind of
// entry, and whether the running user may write it (faccessat with the
// effective ids, as the open would be checked), with owner and mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/host.h"
#include "dos/posix/names.h"
#include "dos/posix/process.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

template <std::size_t Capacity>
void AppendNumber(ShortString<Capacity>& text, unsigned long number, unsigned base, std::size_t width) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % base);
    number /= base;
  } while (number != 0 && count < sizeof digits);
  while (count < width && count < sizeof digits) digits[count++] = '0';
  while (count > 0) text.Append(digits[--count]);
}

// "owner 1000:1000, mode 0644, checked as uid 33"
void DescribeOwner(const struct stat& info, HostEntryFacts& facts) {
  facts.details.Assign("owner ");
  AppendNumber(facts.details, info.st_uid, 10, 1);
  facts.details.Append(':');
  AppendNumber(facts.details, info.st_gid, 10, 1);
  facts.details.Append(", mode ");
  AppendNumber(facts.details, info.st_mode & 07777U, 8, 4);
  facts.details.Append(", checked as uid ");
  AppendNumber(facts.details, geteuid(), 10, 1);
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

}  // namespace

void InspectHostEntry(const DosName& name, HostEntryFacts& facts) {
  facts = {};
  if (!DriveMapped(name.View(), facts)) return;
  HostPath hostPath;
  if (ResolveDosName(name, hostPath).Failed()) {
    facts.kind = HostEntryKind::Missing;  // a level above it is missing or no directory
    return;
  }
  facts.hostName.Assign(hostPath.View());
  struct stat info {};
  if (stat(hostPath.text.data(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      facts.kind = HostEntryKind::Missing;
    } else if (error == EACCES) {
      facts.kind = HostEntryKind::Refused;
      facts.details.Assign("no search permission on a directory above it");
    } else {
      facts.kind = HostEntryKind::Unknown;
      facts.details.Assign(std::strerror(error));
    }
    return;
  }
  DescribeOwner(info, facts);
  facts.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFU : static_cast<std::uint32_t>(info.st_size);
  facts.readOnly = (info.st_mode & 0222U) == 0;
  if (S_ISREG(info.st_mode)) {
    facts.kind = HostEntryKind::File;
    facts.writable = faccessat(AT_FDCWD, hostPath.text.data(), W_OK, AT_EACCESS) == 0;
  } else if (S_ISDIR(info.st_mode)) {
    facts.kind = HostEntryKind::Directory;
    facts.writable = faccessat(AT_FDCWD, hostPath.text.data(), W_OK | X_OK, AT_EACCESS) == 0;
  } else {
    facts.kind = HostEntryKind::Other;
  }
}

// Linux creates any name but for "/", which a DOS name cannot hold.
HostNameKind ClassifyHostName(std::string_view fileName) {
  return fileName.empty() ? HostNameKind::Invalid : HostNameKind::Ordinary;
}
