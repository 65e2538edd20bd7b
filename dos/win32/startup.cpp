// Start-up, environment block, command tail, console, date and exit on
// Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <cstring>

#include "dos/host.h"
#include "dos/win32/errors.h"
#include "dos/win32/startup.h"

namespace {

// The process's own block, read in place whatever its size (Windows sets
// it no bound), so that the last of two entries of one name is the one
// seen, as on DOS. The program reads it byte by byte from offset 0 on with
// a 16-bit offset, so the place of the next byte is kept here in full:
// past 64 KiB the offset comes round again and the reading goes on.
// Entries that begin with "=" are the shell's current directory of each
// drive, which DOS never had, and are passed over.
struct EnvironmentPlace {
  const char* block = nullptr;
  const char* next = nullptr;  // the next byte to hand over
  std::uint16_t offset = 0;    // what the program calls it
  bool atEntry = true;         // next begins an entry (or is the block's end)
  bool ended = true;           // the block's last zero has been read
};
EnvironmentPlace Place;

const char* SkipDriveDirectories(const char* entry) {
  while (*entry == '=') entry += std::strlen(entry) + 1;
  return entry;
}

void RewindEnvironmentPlace() {
  Place.next = Place.block != nullptr ? SkipDriveDirectories(Place.block) : nullptr;
  Place.offset = 0;
  Place.atEntry = true;
  Place.ended = false;
}

unsigned char NextEnvironmentByte() {
  ++Place.offset;
  if (Place.next == nullptr || (Place.atEntry && *Place.next == '\0')) {
    Place.next = nullptr;
    Place.ended = true;
    return 0;
  }
  const char byte = *Place.next;
  if (byte != '\0') {
    ++Place.next;
    Place.atEntry = false;
    return static_cast<unsigned char>(byte);
  }
  Place.next = SkipDriveDirectories(Place.next + 1);
  Place.atEntry = true;
  return 0;
}

DosError WriteAll(DWORD which, std::string_view bytes) {
  HANDLE output = GetStdHandle(which);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return InvalidHandle;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return DosErrorFor(GetLastError(), IoStep::Write);
    if (written == 0) return DiskWriteError;
    bytes.remove_prefix(written);
  }
  return NoError;
}

}  // namespace

std::string_view CommandTailOf(std::string_view commandLine) {
  std::size_t end = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    end = commandLine.find('"', 1);
    end = end == std::string_view::npos ? commandLine.size() : end + 1;
  } else {
    while (end < commandLine.size() && commandLine[end] != ' ' && commandLine[end] != '\t') ++end;
  }
  return commandLine.substr(end);
}

ShortString<255> StartHost(int /*argumentCount*/, char** /*arguments*/) {
  // A drive without a disk or a bad file must be an error number, never a
  // dialog box that waits for someone at midnight.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  Place = EnvironmentPlace{};
  Place.block = GetEnvironmentStringsA();  // kept to the end of the process
  return ShortString<255>(CommandTailOf(GetCommandLineA()));
}

void ExitHost(std::uint8_t code) { ExitProcess(code); }

unsigned char ReadEnvironmentByte(std::uint16_t offset) {
  // Offset 0 after the end, or before the first read, starts again; any
  // other offset than the next is found from the start.
  if (offset == 0 && Place.ended) RewindEnvironmentPlace();
  if (offset != Place.offset) {
    RewindEnvironmentPlace();
    while (Place.offset != offset) (void)NextEnvironmentByte();
  }
  return NextEnvironmentByte();
}

// WriteFile, not the C library: the bytes go out unchanged, with no CR
// added before LF.
DosError WriteStandardOutput(std::string_view bytes) { return WriteAll(STD_OUTPUT_HANDLE, bytes); }

void WriteStandardError(std::string_view bytes) { (void)WriteAll(STD_ERROR_HANDLE, bytes); }

SystemDate ReadSystemDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, static_cast<std::uint8_t>(now.wMonth), static_cast<std::uint8_t>(now.wDay)};
}
