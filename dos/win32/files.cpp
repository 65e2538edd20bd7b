// Existing files on Windows: the probe's search, and opens in a DOS mode.
// Names go to the ANSI file API as given: the drives are the real ones, and
// case is the file system's.
#include <array>

#include "dos/host.h"
#include "dos/win32/errors.h"
#include "dos/win32/handles.h"

namespace {

constexpr DWORD NotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD AccessFor(std::uint8_t openMode) {
  switch (openMode & 0x07U) {
    case 0:
      return GENERIC_READ;
    case 1:
      return GENERIC_WRITE;
    default:
      return GENERIC_READ | GENERIC_WRITE;
  }
}

// DOS sharing modes; compatibility mode (0) shares as deny-none does, as
// Windows's own DOS box did.
DWORD ShareFor(std::uint8_t openMode) {
  switch ((openMode >> 4) & 0x07U) {
    case 1:  // deny all
      return 0;
    case 2:  // deny write
      return FILE_SHARE_READ;
    case 3:  // deny read
      return FILE_SHARE_WRITE;
    default:  // compatibility, deny none
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

}  // namespace

// DOS's find-first skips hidden and system files and directories and goes
// on to the next match; so does this.
bool FindOrdinaryFile(const DosName& name) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(name.Zero(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool ordinary = false;
  do ordinary = (found.dwFileAttributes & NotOrdinary) == 0 && found.cFileName[0] != '\0';
  while (!ordinary && FindNextFileA(search, &found));
  FindClose(search);
  return ordinary;
}

DosError OpenHostFile(const DosName& name, std::uint8_t openMode, DosHandle& file) {
  HANDLE opened = CreateFileA(name.Zero(), AccessFor(openMode), ShareFor(openMode), nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return DosOpenErrorFor(GetLastError(), name);
  // Windows refuses a directory here, and so does DOS; wine may open one.
  // A device has no file information and stays open.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(opened, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(opened);
    return AccessDenied;
  }
  SetDosHandle(file, opened);
  return NoError;
}

DosError SeekHostFile(DosHandle& file, std::uint32_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = offset;
  if (!SetFilePointerEx(HostHandleOf(file), position, nullptr, FILE_BEGIN))
    return DosErrorFor(GetLastError(), IoStep::Read);
  return NoError;
}

DosError ReadHostFile(DosHandle& file, void* bytes, std::uint16_t size, std::uint16_t& got) {
  got = 0;
  DWORD read = 0;
  if (!ReadFile(HostHandleOf(file), bytes, size, &read, nullptr)) return DosErrorFor(GetLastError(), IoStep::Read);
  got = static_cast<std::uint16_t>(read);
  return NoError;
}

DosError CloseHostFile(DosHandle& file) {
  file.open = false;
  if (!CloseHandle(HostHandleOf(file))) return DosErrorFor(GetLastError(), IoStep::Open);
  return NoError;
}

namespace {
// The full name Windows makes of a name, in its long form where the file
// exists (an 8.3 alias names the same file).
using FullName = std::array<char, MAX_PATH + 1>;

bool ResolveFullName(const DosName& name, FullName& full) {
  const DWORD length = GetFullPathNameA(name.Zero(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  FullName longer{};
  const DWORD longLength = GetLongPathNameA(full.data(), longer.data(), static_cast<DWORD>(longer.size()));
  if (longLength != 0 && longLength < longer.size()) full = longer;
  return true;
}
}  // namespace

bool SameHostFile(const DosName& first, const DosName& second) {
  FullName one{};
  FullName other{};
  return ResolveFullName(first, one) && ResolveFullName(second, other) &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, one.data(), -1, other.data(), -1) == CSTR_EQUAL;
}
