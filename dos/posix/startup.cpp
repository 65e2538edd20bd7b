// Start-up, environment block, command tail, console, date and exit on
// Linux.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "dos/environment_copy.h"
#include "dos/host.h"
#include "dos/posix/errors.h"
#include "dos/posix/fault.h"
#include "dos/posix/names.h"
#include "dos/posix/process.h"
#include "dos/posix/testing.h"

extern char** environ;

namespace {

bool DateFixed = false;
SystemDate FixedDate;

// Until poll says the output takes bytes again; false if poll itself fails.
bool WaitUntilWritable(int handle) {
  pollfd output{handle, POLLOUT, 0};
  for (;;) {
    int ready = poll(&output, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// All of bytes, through interrupted writes and through a non-blocking
// output that is full for a moment (a pipe to a slow reader): both are
// waits, not failures. error is errno, or 0 for a write that took nothing.
bool WriteWhole(int handle, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    ssize_t n = write(handle, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable(handle)) continue;
    if (n <= 0) {
      error = n == 0 ? 0 : errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

ShortString<255> StartHost(int argumentCount, char** arguments) {
  // A closed pipe must be a failed write with its report, not a silent
  // death; so must a file-size limit.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  ClearEnvironmentCopy();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) AddEnvironmentEntry(*entry);
  // The shell split the command line; DOS would have handed over the line.
  // Arguments are joined by one blank, up to the tail's 255 bytes.
  ShortString<255> tail;
  for (int i = 1; i < argumentCount && tail.Length() < 255; ++i) {
    if (i > 1) tail.Append(' ');
    tail.Append(arguments[i]);
  }
  return tail;
}

void ExitHost(std::uint8_t code) { _exit(code); }

unsigned char ReadEnvironmentByte(std::uint16_t offset) { return EnvironmentCopyByte(offset); }

bool FindEnvironmentValue(std::string_view name, std::string_view& value) {
  const std::string_view block = EnvironmentCopyText();
  std::size_t start = 0;
  while (start < block.size()) {
    std::string_view entry(block.data() + start);
    if (entry.size() > name.size() && std::string_view(entry.data(), name.size()) == name &&
        entry[name.size()] == '=') {
      value = std::string_view(entry.data() + name.size() + 1, entry.size() - name.size() - 1);
      return true;
    }
    start += entry.size() + 1;
  }
  return false;
}

DosError WriteStandardOutput(std::string_view bytes) {
  if (int fault = InjectedFault("console line")) return DosErrorFor(fault, IoStep::Write);
  int error = 0;
  if (WriteWhole(STDOUT_FILENO, bytes, error)) return NoError;
  return error == 0 ? DiskWriteError : DosErrorFor(error, IoStep::Write);
}

void WriteStandardError(std::string_view bytes) {
  int error = 0;
  (void)WriteWhole(STDERR_FILENO, bytes, error);
}

SystemDate ReadSystemDate() {
  if (DateFixed) return FixedDate;
  return ReadLocalDate();
}

#ifdef HOURPLOT_TESTING
void SetEnvironmentBlock(std::string_view block) {
  ClearEnvironmentCopy();
  std::size_t start = 0;
  while (start < block.size() && block[start] != '\0') {
    std::size_t end = block.find('\0', start);
    if (end == std::string_view::npos) end = block.size();
    AddEnvironmentEntry(block.substr(start, end - start));
    start = end + 1;
  }
  ForgetResolvedNames();
}

void FixSystemDate(SystemDate date) {
  FixedDate = date;
  DateFixed = true;
}

void UnfixSystemDate() { DateFixed = false; }
#endif
