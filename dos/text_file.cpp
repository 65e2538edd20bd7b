#include "dos/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/dos_error.h"
#include "dos/dos_file.h"
#include "dos/dos_name.h"
#include "dos/fault.h"

namespace {

// The one output that may be half-written, so the error stop can clean up.
TextOutput* PendingOutput = nullptr;

int FillInput(TextInput& file) {
  if (int fault = InjectedFault("read text file")) return DosErrorFor(fault, IoStep::Read);
  ssize_t n;
  do n = read(file.handle, file.buffer.data(), file.buffer.size());
  while (n < 0 && errno == EINTR);
  if (n < 0) return DosErrorFor(errno, IoStep::Read);
  file.position = 0;
  file.filled = static_cast<std::size_t>(n);
  file.exhausted = n == 0;
  return 0;
}

// The next byte without taking it, or -1 at the physical end.
int PeekInput(TextInput& file, int& byte) {
  if (file.position == file.filled && !file.exhausted)
    if (int error = FillInput(file)) return error;
  byte = file.position < file.filled ? file.buffer[file.position] : -1;
  return 0;
}

int WriteAll(int handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    if (int fault = InjectedFault("write text file")) return DosErrorFor(fault, IoStep::Write);
    ssize_t n = write(handle, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFor(errno, IoStep::Write);
    if (n == 0) return DiskWriteError;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteBuffer(TextOutput& file) {
  int error = WriteAll(file.handle, file.buffer.data(), file.used);
  file.used = 0;
  return error;
}

mode_t DefaultCreateMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int SyncDirectory(const std::string& directory) {
  if (int fault = InjectedFault("sync directory")) return DosErrorFor(fault, IoStep::Write);
  int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return DosErrorFor(errno, IoStep::Write);
  int result = fsync(handle);
  int syncError = errno;
  close(handle);
  // Some file systems cannot sync a directory; the rename stands regardless.
  if (result != 0 && syncError != EINVAL && syncError != EROFS) return DosErrorFor(syncError, IoStep::Write);
  return 0;
}

}  // namespace

int OpenTextInput(TextInput& file, std::string_view dosName) {
  file = TextInput{};
  return OpenDosHandle(dosName, O_RDONLY, "open text file", file.handle);
}

int ReadTextLine(TextInput& file, ShortString<80>& line) {
  line.Clear();
  std::size_t taken = 0;
  for (;;) {
    int byte = 0;
    if (int error = PeekInput(file, byte)) return error;
    if (byte < 0 || byte == EndOfFileMark) return 0;
    ++file.position;
    if (byte == '\r') break;
    if (taken++ < 80) line.Append(static_cast<char>(byte));
  }
  int next = 0;
  if (int error = PeekInput(file, next)) return error;
  if (next == '\n') ++file.position;
  return 0;
}

int TextInputAtEnd(TextInput& file, bool& atEnd) {
  int byte = 0;
  if (int error = PeekInput(file, byte)) return error;
  atEnd = byte < 0 || byte == EndOfFileMark;
  return 0;
}

int CloseTextInput(TextInput& file) { return CloseDosHandle(file.handle, "close text file"); }

int CreateTextOutput(TextOutput& file, std::string_view dosName) {
  file.handle = -1;
  file.used = 0;
  file.temporaryPath.clear();
  if (int error = ResolveDosName(dosName, file.hostPath)) return error;
  // Keep the bits of the bulletin being replaced; a new one gets the
  // usual ones for a created file.
  mode_t mode = DefaultCreateMode();
  struct stat existing {};
  if (lstat(file.hostPath.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return AccessDenied;
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  }
  std::string pattern = HostDirectoryOf(file.hostPath) + "/.hourplot-XXXXXX";
  if (int fault = InjectedFault("create text file")) return DosErrorFor(fault, IoStep::Open, pattern);
  int handle = mkostemp(pattern.data(), O_CLOEXEC);  // O_EXCL: follows no link
  if (handle < 0) return DosErrorFor(errno, IoStep::Open, pattern);
  file.handle = handle;
  file.temporaryPath = pattern;
  PendingOutput = &file;
  if (int fault = InjectedFault("set file mode")) return DosErrorFor(fault, IoStep::Open);
  if (fchmod(handle, mode) != 0) return DosErrorFor(errno, IoStep::Open);
  return 0;
}

int WriteTextOutput(TextOutput& file, std::string_view bytes) {
  for (char c : bytes) {
    if (file.used == file.buffer.size())
      if (int error = WriteBuffer(file)) return error;
    file.buffer[file.used++] = c;
  }
  return 0;
}

int FlushTextOutput(TextOutput& file) {
  if (int error = WriteBuffer(file)) return error;
  if (int fault = InjectedFault("sync text file")) return DosErrorFor(fault, IoStep::Write);
  if (fsync(file.handle) != 0) return DosErrorFor(errno, IoStep::Write);
  return 0;
}

int CloseTextOutput(TextOutput& file) {
  if (int error = CloseDosHandle(file.handle, "close text file")) return error;
  if (int renameFault = InjectedFault("rename text file")) return DosErrorFor(renameFault, IoStep::Open);
  if (rename(file.temporaryPath.c_str(), file.hostPath.c_str()) != 0) return DosErrorFor(errno, IoStep::Open);
  file.temporaryPath.clear();
  PendingOutput = nullptr;
  return SyncDirectory(HostDirectoryOf(file.hostPath));
}

void DiscardPendingOutput() {
  if (PendingOutput == nullptr) return;
  if (PendingOutput->handle >= 0) close(PendingOutput->handle);
  PendingOutput->handle = -1;
  if (!PendingOutput->temporaryPath.empty()) unlink(PendingOutput->temporaryPath.c_str());
  PendingOutput->temporaryPath.clear();
  PendingOutput = nullptr;
}
