// Start-up, environment block, command tail, console, date and exit on
// Linux.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "dos/host.h"
#include "dos/posix/errors.h"
#include "dos/posix/fault.h"
#include "dos/posix/names.h"
#include "dos/posix/process.h"
#include "dos/posix/testing.h"

extern char** environ;

namespace {

// The environment block DOS would hand over, read from the process's
// environment itself, whatever its size: its entries in order (an empty one
// is left out, since it would end the block), each ended by a zero byte, the
// block by an empty entry. The program reads it byte by byte from offset 0
// on with a 16-bit offset, so the place of the next byte is kept here, in
// full: past 64 KiB the offset comes round again and the reading goes on.
char* const* Environment = nullptr;
struct EnvironmentPlace {
  char* const* entry = nullptr;
  const char* next = nullptr;  // the next byte of *entry, its zero included
  std::uint16_t offset = 0;    // what the program calls the next byte
  bool ended = true;           // the block's last zero has been read
};
EnvironmentPlace Place;

void RewindEnvironmentPlace() {
  Place.entry = Environment;
  while (Place.entry != nullptr && *Place.entry != nullptr && **Place.entry == '\0') ++Place.entry;
  Place.next = Place.entry != nullptr ? *Place.entry : nullptr;
  Place.offset = 0;
  Place.ended = false;
}

unsigned char NextEnvironmentByte() {
  ++Place.offset;
  if (Place.next == nullptr) {
    Place.ended = true;
    return 0;
  }
  const char byte = *Place.next;
  if (byte != '\0') {
    ++Place.next;
    return static_cast<unsigned char>(byte);
  }
  do ++Place.entry;
  while (*Place.entry != nullptr && **Place.entry == '\0');
  Place.next = *Place.entry;
  return 0;
}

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

// A byte a terminal would act on rather than show: C0 controls but for
// the line ends, DEL, and the C1 controls of an 8-bit terminal.
bool ActsOnTerminal(unsigned char byte) {
  return (byte < 0x20 && byte != '\r' && byte != '\n') || (byte >= 0x7F && byte <= 0x9F);
}

// Whether standard output is a terminal, asked only once a line holds
// such a byte (the board's names and paths may).
bool OutputIsTerminal() {
  static int answer = -1;
  if (answer < 0) answer = isatty(STDOUT_FILENO) != 0 ? 1 : 0;
  return answer == 1;
}

// The line as a terminal should show it: each such byte as ^X (DEL as ^?),
// a C1 control as M-^X, so that bytes from the board's files cannot set
// the window's title or clear the screen.
bool WriteShown(std::string_view bytes, int& error) {
  std::array<char, 256> shown{};
  std::size_t length = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (length + 4 > shown.size()) {
      if (!WriteWhole(STDOUT_FILENO, {shown.data(), length}, error)) return false;
      length = 0;
    }
    if (!ActsOnTerminal(byte)) {
      shown[length++] = c;
      continue;
    }
    if (byte >= 0x80) {
      shown[length++] = 'M';
      shown[length++] = '-';
    }
    const unsigned low = byte & 0x7FU;
    shown[length++] = '^';
    shown[length++] = low == 0x7FU ? '?' : static_cast<char>(low + 0x40U);
  }
  return WriteWhole(STDOUT_FILENO, {shown.data(), length}, error);
}

}  // namespace

ShortString<255> StartHost(int argumentCount, char** arguments) {
  // A closed pipe must be a failed write with its report, not a silent
  // death; so must a file-size limit.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  Environment = environ;
  Place = EnvironmentPlace{};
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

unsigned char ReadEnvironmentByte(std::uint16_t offset) {
  // Offset 0 after the end, or before the first read, starts again; any
  // other offset than the next is found from the start.
  if (offset == 0 && (Place.ended || Place.entry == nullptr)) RewindEnvironmentPlace();
  if (offset != Place.offset) {
    RewindEnvironmentPlace();
    while (Place.offset != offset) (void)NextEnvironmentByte();
  }
  return NextEnvironmentByte();
}

bool FindEnvironmentValue(std::string_view name, std::string_view& value) {
  for (char* const* entry = Environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // No substr: it may throw, and the program links no C++ library.
    if (text.size() > name.size() && std::string_view(text.data(), name.size()) == name && text[name.size()] == '=') {
      value = std::string_view(text.data() + name.size() + 1, text.size() - name.size() - 1);
      return true;
    }
  }
  return false;
}

DosError WriteStandardOutput(std::string_view bytes) {
  if (int fault = InjectedFault("console line")) return DosErrorFor(fault, IoStep::Write);
  int error = 0;
  bool controls = false;
  for (const char c : bytes) controls = controls || ActsOnTerminal(static_cast<unsigned char>(c));
  // To a file or a pipe the bytes go exactly as the run writes them.
  if (controls && OutputIsTerminal() ? WriteShown(bytes, error) : WriteWhole(STDOUT_FILENO, bytes, error))
    return NoError;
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
namespace {
std::array<char, 65536> TestBlock;
std::array<char*, 4096> TestEntries;
}  // namespace

void SetEnvironmentBlock(std::string_view block) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < block.size() && block[start] != '\0' && start < TestBlock.size() - 1 &&
         count < TestEntries.size() - 1) {
    std::size_t end = block.find('\0', start);
    if (end == std::string_view::npos) end = block.size();
    if (end >= TestBlock.size()) end = TestBlock.size() - 1;
    std::memcpy(TestBlock.data() + start, block.data() + start, end - start);
    TestBlock[end] = '\0';
    TestEntries[count++] = TestBlock.data() + start;
    start = end + 1;
  }
  TestEntries[count] = nullptr;
  Environment = TestEntries.data();
  Place = EnvironmentPlace{};
  ForgetResolvedNames();
}

void FixSystemDate(SystemDate date) {
  FixedDate = date;
  DateFixed = true;
}

void UnfixSystemDate() { DateFixed = false; }
#endif
