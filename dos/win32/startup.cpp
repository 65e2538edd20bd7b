// Start-up, environment block, command tail, console, date and exit on
// Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <cstring>

#include "dos/environment_copy.h"
#include "dos/host.h"
#include "dos/win32/errors.h"
#include "dos/win32/startup.h"

namespace {

// The process's own block, in its order. Entries that begin with "=" are
// the shell's current directory of each drive, which DOS never had.
void CopyEnvironmentBlock() {
  ClearEnvironmentCopy();
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1)
    if (*entry != '=') AddEnvironmentEntry(entry);
  FreeEnvironmentStringsA(block);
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
  CopyEnvironmentBlock();
  return ShortString<255>(CommandTailOf(GetCommandLineA()));
}

void ExitHost(std::uint8_t code) { ExitProcess(code); }

unsigned char ReadEnvironmentByte(std::uint16_t offset) { return EnvironmentCopyByte(offset); }

// WriteFile, not the C library: the bytes go out unchanged, with no CR
// added before LF.
DosError WriteStandardOutput(std::string_view bytes) { return WriteAll(STD_OUTPUT_HANDLE, bytes); }

void WriteStandardError(std::string_view bytes) { (void)WriteAll(STD_ERROR_HANDLE, bytes); }

SystemDate ReadSystemDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, static_cast<std::uint8_t>(now.wMonth), static_cast<std::uint8_t>(now.wDay)};
}
