// Existing files on Linux: the probe's search, and opens in a DOS mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "dos/host.h"
#include "dos/posix/errors.h"
#include "dos/posix/fault.h"
#include "dos/posix/names.h"

namespace {

// The file opened read-only, for the names of the operations a test can
// fail: a record file and a text file are read alike.
int TextInputHandle = -1;

// Where the next read of each open file starts, by handle: a read is one
// pread, not a seek and a read. Handles past the table seek and read.
std::array<off_t, 64> Offsets{};

// The file each recent open found, by the name it was opened under: the
// run's inputs are told from its outputs by the very files it read, with
// no second look at them.
struct OpenedFile {
  DosName name;
  dev_t device = 0;
  ino_t inode = 0;
  unsigned forgotten = 0;  // ResolvedNamesForgotten() at the open
  bool used = false;
};
std::array<OpenedFile, 4> Opened{};
std::size_t NextOpened = 0;

void RememberOpened(const DosName& name, const struct stat& info) {
  OpenedFile* slot = &Opened[NextOpened];
  for (OpenedFile& file : Opened)
    if (file.used && file.name.View() == name.View()) slot = &file;
  if (slot == &Opened[NextOpened]) NextOpened = (NextOpened + 1) % Opened.size();
  *slot = OpenedFile{name, info.st_dev, info.st_ino, ResolvedNamesForgotten(), true};
}

const OpenedFile* FindOpened(const DosName& name) {
  for (const OpenedFile& file : Opened)
    if (file.used && file.forgotten == ResolvedNamesForgotten() && file.name.View() == name.View()) return &file;
  return nullptr;
}

const char* OperationOn(const DosHandle& file, const char* record, const char* text) {
  return static_cast<int>(file.value) == TextInputHandle ? text : record;
}

// Linux has no share modes: deny-none is what it does anyway, so only the
// access bits matter.
int HostFlagsFor(std::uint8_t openMode) {
  switch (openMode & 0x07U) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

}  // namespace

bool FindOrdinaryFile(const DosName& name) {
  HostName place;
  if (ResolveDosName(name, place).Failed()) return false;
  if (InjectedFault("find first") != 0) return false;
  struct stat info {};
  bool exists = false;
  return !FollowLinks(place, info, exists).Failed() && exists && S_ISREG(info.st_mode);
}

DosError OpenHostFile(const DosName& name, std::uint8_t openMode, DosHandle& file) {
  const bool text = (openMode & 0x07U) == 0;
  HostName place;
  if (DosError error = ResolveDosName(name, place); error.Failed()) return error;
  if (int fault = InjectedFault(text ? "open text file" : "open record file"))
    return DosErrorFor(fault, IoStep::Open, true);
  // Without blocking: a FIFO or a device put where a file was (after the
  // probe, even) must not hang the run. Only a regular file is a file here;
  // a directory, a FIFO or a device is refused as DOS refuses a directory.
  // O_NONBLOCK does nothing to a regular file's reads. A link is followed
  // only under the link rule.
  const int flags = HostFlagsFor(openMode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  int opened = openat(place.directory, place.Name(), flags);
  if (opened < 0 && errno == ELOOP) {
    struct stat info {};
    bool exists = false;
    if (DosError error = FollowLinks(place, info, exists); error.Failed()) return error;
    opened = openat(place.directory, place.Name(), flags);
  }
  if (opened < 0 && errno == ENXIO) return AccessDenied;  // a FIFO with no reader, a device not there
  if (opened < 0) return DosErrorFor(errno, IoStep::Open, true);
  struct stat info {};
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(opened);
    return AccessDenied;
  }
  RememberOpened(name, info);
  if (text) TextInputHandle = opened;
  if (static_cast<std::size_t>(opened) < Offsets.size()) Offsets[static_cast<std::size_t>(opened)] = 0;
  file.value = static_cast<std::uintptr_t>(opened);
  file.open = true;
  return NoError;
}

// A position is only noted: the read that follows is one positioned read.
DosError SeekHostFile(DosHandle& file, std::uint32_t offset) {
  if (int fault = InjectedFault("seek record file")) return DosErrorFor(fault, IoStep::Read);
  const auto handle = static_cast<std::size_t>(file.value);
  if (handle < Offsets.size()) {
    Offsets[handle] = static_cast<off_t>(offset);
    return NoError;
  }
  if (lseek(static_cast<int>(handle), static_cast<off_t>(offset), SEEK_SET) < 0)
    return DosErrorFor(errno, IoStep::Read);
  return NoError;
}

DosError ReadHostFile(DosHandle& file, void* bytes, std::uint16_t size, std::uint16_t& got) {
  got = 0;
  if (int fault = InjectedFault(OperationOn(file, "read record file", "read text file")))
    return DosErrorFor(fault, IoStep::Read);
  const auto handle = static_cast<std::size_t>(file.value);
  const bool positioned = handle < Offsets.size();
  ssize_t n;
  do
    n = positioned ? pread(static_cast<int>(handle), bytes, size, Offsets[handle])
                   : read(static_cast<int>(handle), bytes, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorFor(errno, IoStep::Read);
  if (positioned) Offsets[handle] += n;
  got = static_cast<std::uint16_t>(n);
  return NoError;
}

DosError CloseHostFile(DosHandle& file) {
  const int handle = static_cast<int>(file.value);
  const char* operation = OperationOn(file, "close record file", "close text file");
  if (handle == TextInputHandle) TextInputHandle = -1;
  file.open = false;
  int fault = InjectedFault(operation);
  if (close(handle) != 0 && fault == 0) fault = errno;
  return fault == 0 ? NoError : DosErrorFor(fault, IoStep::Close);
}

namespace {
bool IdentifyFile(const DosName& name, struct stat& info) {
  HostName place;
  bool exists = false;
  return !ResolveDosName(name, place).Failed() && !FollowLinks(place, info, exists).Failed() && exists;
}

// The last name looked at against the files opened: a run asks of each
// output against each input in turn, one right after the other.
struct LookedFile {
  DosName name;
  struct stat info {};
  bool exists = false;
  unsigned forgotten = 0;
  bool used = false;
};
LookedFile LastLooked;

bool IdentifyOnce(const DosName& name, struct stat& info) {
  if (!LastLooked.used || LastLooked.forgotten != ResolvedNamesForgotten() || LastLooked.name.View() != name.View()) {
    LastLooked.name = name;
    LastLooked.exists = IdentifyFile(name, LastLooked.info);
    LastLooked.forgotten = ResolvedNamesForgotten();
    LastLooked.used = true;
  }
  info = LastLooked.info;
  return LastLooked.exists;
}
}  // namespace

bool SameHostFile(const DosName& first, const DosName& second) {
  struct stat one {};
  struct stat other {};
  const OpenedFile* opened = FindOpened(second);
  const DosName& looked = opened != nullptr ? first : second;
  if (opened == nullptr) opened = FindOpened(first);
  if (opened != nullptr) {
    other.st_dev = opened->device;
    other.st_ino = opened->inode;
    return IdentifyOnce(looked, one) && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  }
  return IdentifyFile(first, one) && IdentifyFile(second, other) && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}
