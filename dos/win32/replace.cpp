// Bulletins on Windows: written to a new temporary file in the bulletin's
// own directory and flushed; then ReplaceFile puts it in place keeping the
// old bulletin's attributes and security, or, with no bulletin yet, it is
// moved into place write-through. A bulletin is always last night's or the
// new one, whole.
#include <array>
#include <cstring>

#include "dos/host.h"
#include "dos/win32/errors.h"
#include "dos/win32/handles.h"

namespace {

// A caller reading the bulletin at midnight holds it without delete
// sharing; it is asked again for about this long before the run gives up.
constexpr int ReplaceAttempts = 20;
constexpr DWORD ReplaceRetryMilliseconds = 100;

constexpr int TemporaryNameAttempts = 64;

constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

constexpr DWORD FileExistsError = 80;
constexpr DWORD SharingViolationError = 32;
constexpr DWORD LockViolationError = 33;
constexpr DWORD AlreadyExistsError = 183;
constexpr DWORD UnableToRemoveReplacedError = 1175;
constexpr DWORD UnableToMoveReplacementError = 1176;

// Room for a 79-character directory and "~HPxxxx.TMP".
using HostName = std::array<char, MaxDosNameLength + 16>;

struct Replacement {
  HostName target{};
  HostName temporary{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool pending = false;
};
Replacement Pending;

// name with its last level replaced by ~HPxxxx.TMP: the same directory, so
// the final step is a rename within one volume.
void MakeTemporaryName(const DosName& name, unsigned number, HostName& temporary) {
  std::size_t directory = name.length;
  while (directory > 0 && !IsDosSeparator(name.text[directory - 1]) && name.text[directory - 1] != ':') --directory;
  std::memcpy(temporary.data(), name.text.data(), directory);
  char stem[] = "~HP0000.TMP";
  for (std::size_t digit = 6; digit >= 3; --digit, number >>= 4) stem[digit] = "0123456789ABCDEF"[number & 15U];
  std::memcpy(temporary.data() + directory, stem, sizeof stem);
}

bool IsSharingConflict(DWORD error) {
  return error == SharingViolationError || error == LockViolationError || error == UnableToRemoveReplacedError;
}

// Whether the bulletin can be taken away now: another program's handle
// without delete sharing refuses this open with a sharing violation.
DWORD TryOpenForDelete(const char* name) {
  HANDLE probe = CreateFileA(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(probe);
  return 0;
}

DWORD ReplaceOnce(const char* target, const char* temporary) {
  if (DWORD error = TryOpenForDelete(target); error != 0) return error;
  if (ReplaceFileA(target, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) return 0;
  DWORD error = GetLastError();
  // The old bulletin is out of the way but the new one is not yet in its
  // place: the name is free, so a move finishes the job.
  if (error == UnableToMoveReplacementError && MoveFileExA(temporary, target, MOVEFILE_WRITE_THROUGH)) return 0;
  return error == 0 ? UnableToRemoveReplacedError : error;
}

DosError ReplaceExisting(const char* target, const char* temporary) {
  DWORD error = 0;
  for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
    if (attempt > 0) Sleep(ReplaceRetryMilliseconds);
    error = ReplaceOnce(target, temporary);
    if (error == 0) return NoError;
    if (!IsSharingConflict(error)) break;
  }
  return IsSharingConflict(error) ? AccessDenied : DosErrorFor(error, IoStep::Open);
}

}  // namespace

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  Pending.handle = INVALID_HANDLE_VALUE;
  std::memcpy(Pending.target.data(), name.Zero(), name.length + 1U);
  // A directory or a read-only file in the bulletin's place is refused
  // before anything is written. (ReplaceFile would move a directory aside.)
  DWORD attributes = GetFileAttributesA(name.Zero());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    return AccessDenied;
  // The new bulletin is hidden or system if the old one was. ReplaceFile
  // carries them over on Windows, but not under wine, nor when the old
  // bulletin vanished before the move.
  const DWORD kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & KeptAttributes;
  const auto first = static_cast<unsigned>(GetCurrentProcessId() * 2654435761U >> 16);
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    MakeTemporaryName(name, first + static_cast<unsigned>(attempt), Pending.temporary);
    HANDLE created = CreateFileA(Pending.temporary.data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      Pending.handle = created;
      Pending.pending = true;
      SetDosHandle(file, created);
      return NoError;
    }
    DWORD error = GetLastError();
    if (error != FileExistsError && error != AlreadyExistsError) return DosOpenErrorFor(error, name);
  }
  return AccessDenied;
}

DosError WriteHostFile(DosHandle& file, const void* bytes, std::uint16_t size) {
  const auto* next = static_cast<const char*>(bytes);
  DWORD count = size;
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(HostHandleOf(file), next, count, &written, nullptr))
      return DosErrorFor(GetLastError(), IoStep::Write);
    if (written == 0) return DiskWriteError;
    next += written;
    count -= written;
  }
  return NoError;
}

DosError CommitHostFile(DosHandle& file) {
  if (!FlushFileBuffers(HostHandleOf(file))) return DosErrorFor(GetLastError(), IoStep::Write);
  return NoError;
}

DosError InstallReplacement(DosHandle& file) {
  file.open = false;
  Pending.handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(HostHandleOf(file))) return DosErrorFor(GetLastError(), IoStep::Write);
  const char* target = Pending.target.data();
  const char* temporary = Pending.temporary.data();
  DWORD attributes = GetFileAttributesA(target);
  DosError error = NoError;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      error = DosErrorFor(GetLastError(), IoStep::Open);
  } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    error = AccessDenied;
  } else {
    error = ReplaceExisting(target, temporary);
  }
  if (!error.Failed()) Pending.pending = false;
  return error;
}

void DiscardReplacement() {
  if (!Pending.pending) return;
  if (Pending.handle != INVALID_HANDLE_VALUE) CloseHandle(Pending.handle);
  Pending.handle = INVALID_HANDLE_VALUE;
  DeleteFileA(Pending.temporary.data());
  Pending.pending = false;
}

// Every name the checks of the DOS layer let through can be created here.
DosError CheckReplacementName(const DosName&) { return NoError; }
