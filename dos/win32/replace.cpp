// Bulletins on Windows: written to a new temporary file in the bulletin's
// own directory and flushed; then one MoveFileEx, replacing, puts it in
// place, so the bulletin's name opens last night's or the new one at every
// moment. A device name (CON, NUL, COM1...) is written straight to the
// device, as DOS programs always did.
#include <array>
#include <cstring>

#include "dos/host.h"
#include "dos/win32/console_stop.h"
#include "dos/win32/directory_lock.h"
#include "dos/win32/errors.h"
#include "dos/win32/handles.h"
#include "dos/win32/temporary.h"

namespace {

// A caller reading the bulletin at midnight holds it without delete
// sharing; it is asked again for about this long before the run gives up.
constexpr int MoveAttempts = 20;
constexpr DWORD MoveRetryMilliseconds = 100;

constexpr int TemporaryNameAttempts = 64;

constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

constexpr DWORD AccessDeniedError = 5;
constexpr DWORD InvalidHandleError = 6;
constexpr DWORD FileExistsError = 80;
constexpr DWORD AlreadyExistsError = 183;

struct Replacement {
  HostName target{};
  HostName temporary{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool pending = false;   // temporary names a file of this run's
  bool device = false;    // handle is a device's, with no file behind it
  bool borrowed = false;  // the device is standard output, not ours to close
};
Replacement Pending;

// What Windows would refuse or take otherwise at the final move: control
// characters, < > " | and wildcards, a colon past the drive's (it would
// name a stream of another file), and a name part that ends in a dot or a
// blank, which Windows drops: BULL. would be written as BULL, and its
// colour bulletin BULL..cbs is no name DOS, and so the board, can take.
bool IsWindowsFileName(std::string_view name) {
  if (HasDosWildcard(name)) return false;
  std::size_t partStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsDosSeparator(name[i])) {
      const std::string_view part(name.data() + partStart, i - partStart);
      if (!part.empty() && part != "." && part != ".." && (part.back() == '.' || part.back() == ' ')) return false;
      partStart = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || (c == ':' && i != 1)) return false;
  }
  return true;
}

// CON is the console; a run without one (started detached, or by a
// service) has only its standard output left to show a bulletin on.
DosError OpenDevice(std::string_view device, const DosName& name, DosHandle& file) {
  HostName path;
  const bool console = device.size() == 3 && (device[0] == 'C' || device[0] == 'c');  // CON, of the devices
  JoinName(console ? "" : "\\\\.\\", console ? "CONOUT$" : device, path);
  HANDLE opened = CreateFileA(path.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE && console && GetLastError() == InvalidHandleError) {
    opened = GetStdHandle(STD_OUTPUT_HANDLE);
    if (opened == nullptr) opened = INVALID_HANDLE_VALUE;
    SetLastError(InvalidHandleError);
    Pending.borrowed = true;
  }
  if (opened == INVALID_HANDLE_VALUE) return DosOpenErrorFor(GetLastError(), name);
  Pending.handle = opened;
  Pending.device = true;
  SetDosHandle(file, opened);
  return NoError;
}

bool IsHeld(DWORD error) {
  return error == AccessDeniedError || error == SharingViolationError || error == LockViolationError;
}

// Whether the security descriptor says more than the directory hands down:
// a protected access list, or an entry of its own.
bool HasExplicitAccessList(PSECURITY_DESCRIPTOR security) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  if (!GetSecurityDescriptorControl(security, &control, &revision) ||
      !GetSecurityDescriptorDacl(security, &present, &list, &defaulted) || !present)
    return false;
  if ((control & SE_DACL_PROTECTED) != 0 || list == nullptr) return true;
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* entry = nullptr;
    if (GetAce(list, index, &entry) && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0) return true;
  }
  return false;
}

// The old bulletin's own access list goes to the new one; an inherited
// one it gets anyway, from the same directory. Owner and group are the
// running user's, as for any file it creates.
DosError CopyAccessList(const char* target, const char* temporary) {
  alignas(SECURITY_DESCRIPTOR) std::array<unsigned char, 8192> security{};
  DWORD needed = 0;
  if (!GetFileSecurityA(target, DACL_SECURITY_INFORMATION, security.data(), static_cast<DWORD>(security.size()),
                        &needed)) {
    const DWORD error = GetLastError();
    // Gone meanwhile, or a file system that keeps no security.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
      return NoError;
    return DosErrorFor(error, IoStep::Open);
  }
  if (!HasExplicitAccessList(security.data())) return NoError;
  if (!SetFileSecurityA(temporary, DACL_SECURITY_INFORMATION, security.data()))
    return DosErrorFor(GetLastError(), IoStep::Open);
  return NoError;
}

// Refused when something other than a writable file stands in the
// bulletin's place (a plain move would replace a read-only one).
DosError CheckTarget(const char* target) {
  const DWORD attributes = GetFileAttributesA(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    return AccessDenied;
  return NoError;
}

DosError MoveIntoPlace(const char* target, const char* temporary) {
  DWORD error = 0;
  for (int attempt = 0; attempt < MoveAttempts; ++attempt) {
    if (attempt > 0) Sleep(MoveRetryMilliseconds);
    EnterReplacement();
    DosError refused = CheckTarget(target);
    if (!refused.Failed()) refused = CopyAccessList(target, temporary);
    if (refused.Failed()) {
      LeaveReplacement();
      return refused;
    }
    const bool moved = MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    error = moved ? 0 : GetLastError();
    if (moved) Pending.pending = false;
    LeaveReplacement();
    if (moved) return NoError;
    if (!IsHeld(error)) break;
  }
  return IsHeld(error) ? AccessDenied : DosErrorFor(error, IoStep::Open);
}

DosError CreateTemporary(const DosName& name, DWORD attributes, DosHandle& file) {
  const std::string_view directory = DirectoryOf(name.View());
  const auto first = static_cast<unsigned>(GetCurrentProcessId() * 2654435761U >> 16);
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    EnterReplacement();
    MakeTemporaryName(directory, first + static_cast<unsigned>(attempt), Pending.temporary);
    HANDLE created = CreateFileA(Pending.temporary.data(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    const DWORD error = GetLastError();
    if (created != INVALID_HANDLE_VALUE) {
      Pending.handle = created;
      Pending.pending = true;
      SetDosHandle(file, created);
    }
    LeaveReplacement();
    if (created != INVALID_HANDLE_VALUE) return NoError;
    if (error != FileExistsError && error != AlreadyExistsError) return DosOpenErrorFor(error, name);
  }
  return AccessDenied;
}

}  // namespace

// A device's handle is left alone: the run may be inside a write to it
// that does not end (a port without a listener), and the process's end
// closes it.
void RemovePendingTemporary() {
  if (!Pending.pending) return;
  if (Pending.handle != INVALID_HANDLE_VALUE) CloseHandle(Pending.handle);
  Pending.handle = INVALID_HANDLE_VALUE;
  DeleteFileA(Pending.temporary.data());
  Pending.pending = false;
}

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  Pending.handle = INVALID_HANDLE_VALUE;
  Pending.device = false;
  Pending.borrowed = false;
  // Both bulletins' names are this one and ".cbs" after it: what is
  // refused here is refused before anything is written.
  switch (ClassifyBulletinName(name)) {
    case HostNameKind::Invalid:
      return PathNotFound;
    case HostNameKind::Reserved:
    case HostNameKind::Forbidden:
      return AccessDenied;
    case HostNameKind::Device:
      return OpenDevice(DosDeviceOf(name.View()), name, file);
    case HostNameKind::Ordinary:
      break;
  }
  std::memcpy(Pending.target.data(), name.Zero(), name.length + 1U);
  CatchConsoleStops();
  if (DosError error = LockDirectory(name); error.Failed()) return error;
  // A directory or a read-only file in the bulletin's place is refused
  // before anything is written.
  if (DosError error = CheckTarget(name.Zero()); error.Failed()) return error;
  // The new bulletin is hidden or system if the old one was: a move keeps
  // the new file's own attributes.
  const DWORD attributes = GetFileAttributesA(name.Zero());
  const DWORD kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & KeptAttributes;
  return CreateTemporary(name, kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept, file);
}

DosError WriteHostFile(DosHandle& file, const void* bytes, std::uint16_t size) {
  const auto* next = static_cast<const char*>(bytes);
  DWORD count = size;
  DosError error = NoError;
  const bool device = Pending.device;  // set and read on the run's thread only
  if (!device) EnterReplacement();
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(HostHandleOf(file), next, count, &written, nullptr)) {
      error = DosErrorFor(GetLastError(), IoStep::Write);
      break;
    }
    if (written == 0) {
      error = DiskWriteError;
      break;
    }
    next += written;
    count -= written;
  }
  if (!device) LeaveReplacement();
  return error;
}

// A device has nothing to commit (and a console refuses the call).
DosError CommitHostFile(DosHandle& file) {
  if (Pending.device) return NoError;
  EnterReplacement();
  const bool flushed = FlushFileBuffers(HostHandleOf(file)) != 0;
  const DWORD error = GetLastError();
  LeaveReplacement();
  return flushed ? NoError : DosErrorFor(error, IoStep::Write);
}

DosError InstallReplacement(DosHandle& file) {
  file.open = false;
  if (Pending.device) {
    const HANDLE device = Pending.handle;
    Pending.handle = INVALID_HANDLE_VALUE;
    Pending.device = false;
    if (Pending.borrowed || CloseHandle(device)) return NoError;
    return DosErrorFor(GetLastError(), IoStep::Write);
  }
  EnterReplacement();
  const bool closed = CloseHandle(Pending.handle) != 0;
  const DWORD error = GetLastError();
  Pending.handle = INVALID_HANDLE_VALUE;
  LeaveReplacement();
  if (!closed) return DosErrorFor(error, IoStep::Write);
  return MoveIntoPlace(Pending.target.data(), Pending.temporary.data());
}

void DiscardReplacement() {
  if (Pending.device && !Pending.borrowed) CloseHandle(Pending.handle);
  if (Pending.device) Pending.handle = INVALID_HANDLE_VALUE;
  Pending.device = false;
  EnterReplacement();
  RemovePendingTemporary();
  LeaveReplacement();
}

// The names this host gives its own files beside a bulletin are refused:
// a bulletin of one would be taken for a killed run's leftover, or be the
// lock.
HostNameKind ClassifyBulletinName(const DosName& name) {
  if (!IsWindowsFileName(name.View())) return HostNameKind::Invalid;
  if (!DosDeviceOf(name.View()).empty()) return HostNameKind::Device;
  const std::string_view leaf = name.View().substr(DirectoryOf(name.View()).size());
  if (leaf.empty()) return HostNameKind::Invalid;
  if (IsTemporaryName(leaf) || IsLockFileName(leaf)) return HostNameKind::Reserved;
  return HostNameKind::Ordinary;
}

// Both bulletins are asked before either is written: a directory or a
// read-only file in the colour bulletin's place is refused before the
// plain one is replaced. CreateReplacement asks again, under the lock.
DosError PrepareReplacement(const DosName& name) { return CheckTarget(name.Zero()); }
