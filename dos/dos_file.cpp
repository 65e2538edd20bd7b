/*
 * Opens, positions, reads and closes files of fixed-size records on Linux descriptors, and turns
 * each host failure into a DOS error number. A DOS name is resolved to a host path and opened; the
 * descriptor then lives in the RecordFile, where seek, read and close use it. Reading continues
 * from the current position, so a caller after a particular record seeks first. Injected faults
 * are translated just like real errno values.
 */
#include "dos/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/dos_error.h"
#include "dos/dos_name.h"
#include "dos/fault.h"

namespace {

int RecordFileMode = ReadWriteDenyNone;

// Linux has no share modes: deny-none is what it does anyway, so only the
// access bits matter.
int HostFlagsFor(int openMode) {
  // The low three bits hold the access: the default 0x42 gives 2 and so O_RDWR, 0x00 gives
  // O_RDONLY.
  switch (openMode & 0x07) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

}  // namespace

void SetRecordFileMode(int openMode) { RecordFileMode = openMode; }

int OpenDosHandle(std::string_view dosName, int hostFlags, const char* operation, int& handle) {
  std::string hostPath;
  if (int error = ResolveDosName(dosName, hostPath)) return error;
  if (int fault = InjectedFault(operation)) return DosErrorFor(fault, IoStep::Open, hostPath);
  int opened = open(hostPath.c_str(), hostFlags | O_CLOEXEC);
  if (opened < 0) return DosErrorFor(errno, IoStep::Open, hostPath);
  // A directory opens read-only on Linux; DOS refuses it.
  struct stat info {};
  if (fstat(opened, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(opened);
    return AccessDenied;
  }
  handle = opened;
  return 0;
}

int CloseDosHandle(int& handle, const char* operation) {
  // The handle becomes -1 before the close, so even a failed close cannot lead to closing a reused
  // descriptor number later. An injected fault does not skip the real close, and it takes
  // precedence over errno.
  int closing = handle;
  handle = -1;
  int fault = InjectedFault(operation);
  if (close(closing) != 0 && fault == 0) fault = errno;
  return fault == 0 ? 0 : DosErrorFor(fault, IoStep::Close);
}

int OpenRecordFile(RecordFile& file, std::string_view dosName) {
  return OpenDosHandle(dosName, HostFlagsFor(RecordFileMode), "open record file", file.handle);
}

int SeekRecordFile(RecordFile& file, long recordIndex, std::size_t recordSize) {
  if (int fault = InjectedFault("seek record file")) return DosErrorFor(fault, IoStep::Read);
  // Widened before multiplying; record 3 of 128 bytes starts at 384. A position past the end
  // succeeds here and fails in the read.
  off_t offset = static_cast<off_t>(recordIndex) * static_cast<off_t>(recordSize);
  if (lseek(file.handle, offset, SEEK_SET) < 0) return DosErrorFor(errno, IoStep::Read);
  return 0;
}

int ReadRecordFile(RecordFile& file, void* record, std::size_t recordSize) {
  if (int fault = InjectedFault("read record file")) return DosErrorFor(fault, IoStep::Read);
  auto* bytes = static_cast<unsigned char*>(record);
  std::size_t got = 0;
  while (got < recordSize) {
    ssize_t n = read(file.handle, bytes + got, recordSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFor(errno, IoStep::Read);
    // The file ended before the record was full; bytes already read stay in the caller's buffer.
    if (n == 0) return DiskReadError;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int CloseRecordFile(RecordFile& file) { return CloseDosHandle(file.handle, "close record file"); }

bool FindOrdinaryFile(std::string_view dosName) {
  std::string hostPath;
  if (ResolveDosName(dosName, hostPath) != 0) return false;
  if (InjectedFault("find first") != 0) return false;
  struct stat info {};
  return stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
