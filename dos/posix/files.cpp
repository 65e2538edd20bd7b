// Existing files on Linux: the probe's search, and opens in a DOS mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/host.h"
#include "dos/posix/errors.h"
#include "dos/posix/fault.h"
#include "dos/posix/names.h"

namespace {

// The file opened read-only, for the names of the operations a test can
// fail: a record file and a text file are read alike.
int TextInputHandle = -1;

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
  HostPath hostPath;
  if (ResolveDosName(name, hostPath).Failed()) return false;
  if (InjectedFault("find first") != 0) return false;
  struct stat info {};
  return stat(hostPath.text.data(), &info) == 0 && S_ISREG(info.st_mode);
}

DosError OpenHostFile(const DosName& name, std::uint8_t openMode, DosHandle& file) {
  const bool text = (openMode & 0x07U) == 0;
  HostPath hostPath;
  if (DosError error = ResolveDosName(name, hostPath); error.Failed()) return error;
  if (int fault = InjectedFault(text ? "open text file" : "open record file"))
    return DosErrorFor(fault, IoStep::Open, hostPath.text.data());
  // Without blocking: a FIFO or a device put where a file was (after the
  // probe, even) must not hang the run. Only a regular file is a file here;
  // a directory, a FIFO or a device is refused as DOS refuses a directory.
  // O_NONBLOCK does nothing to a regular file's reads.
  int opened = open(hostPath.text.data(), HostFlagsFor(openMode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (opened < 0 && errno == ENXIO) return AccessDenied;  // a FIFO with no reader, a device not there
  if (opened < 0) return DosErrorFor(errno, IoStep::Open, hostPath.text.data());
  struct stat info {};
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(opened);
    return AccessDenied;
  }
  if (text) TextInputHandle = opened;
  file.value = static_cast<std::uintptr_t>(opened);
  file.open = true;
  return NoError;
}

DosError SeekHostFile(DosHandle& file, std::uint32_t offset) {
  if (int fault = InjectedFault("seek record file")) return DosErrorFor(fault, IoStep::Read);
  if (lseek(static_cast<int>(file.value), static_cast<off_t>(offset), SEEK_SET) < 0)
    return DosErrorFor(errno, IoStep::Read);
  return NoError;
}

DosError ReadHostFile(DosHandle& file, void* bytes, std::uint16_t size, std::uint16_t& got) {
  got = 0;
  if (int fault = InjectedFault(OperationOn(file, "read record file", "read text file")))
    return DosErrorFor(fault, IoStep::Read);
  ssize_t n;
  do n = read(static_cast<int>(file.value), bytes, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorFor(errno, IoStep::Read);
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
