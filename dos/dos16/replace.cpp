// Bulletins on DOS: written to a unique file that DOS creates in the
// bulletin's own directory, committed, then the old bulletin is deleted
// and the new one renamed into its place. DOS has no rename over an
// existing file, so between the delete and the rename only the new one
// exists, complete, under the temporary name.
#include <array>

#include "dos/dos16/int21.h"
#include "dos/host.h"

namespace {

constexpr std::uint16_t DirectoryAttribute = 0x10;

struct Replacement {
  DosName target;
  // The directory, then the 13 bytes DOS fills with the unique name.
  std::array<char, MaxDosNameLength + 3 + 13> temporary{};
  std::uint16_t handle = 0;
  std::uint32_t written = 0;  // bytes DOS took
  bool open = false;
  bool pending = false;
};
Replacement Pending;

DosError DeleteFile(const char* name) {
  DosRegisters r;
  r.ax = 0x4100;
  r.dx = OffsetOf(name);
  CallDos(r);
  return CallError(r);
}

void CloseTemporary() {
  if (!Pending.open) return;
  Pending.open = false;
  DosRegisters r;
  r.ax = 0x3E00;
  r.bx = Pending.handle;
  CallDos(r);
}

// The directory part of the name, ending in a separator: "C:\BBS\" for
// "C:\BBS\BULL7". A name without one gets ".\" (after its drive), since
// an empty path means the root on some systems and the current directory
// on others.
void SetTemporaryDirectory(const DosName& name) {
  std::uint8_t end = name.length;
  while (end > 0 && !IsDosSeparator(name.text[end - 1U]) && name.text[end - 1U] != ':') --end;
  std::uint8_t used = 0;
  for (; used < end; ++used) Pending.temporary[used] = name.text[used];
  if (end == 0 || name.text[end - 1U] == ':') {
    Pending.temporary[used++] = '.';
    Pending.temporary[used++] = '\\';
  }
  Pending.temporary[used] = '\0';
}

}  // namespace

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  // A directory of the bulletin's name is refused here, as creating the
  // file itself would be, not only when the delete meets it.
  DosRegisters r;
  r.ax = 0x4300;
  r.dx = OffsetOf(name.Zero());
  CallDos(r);
  if (!r.carry && (r.cx & DirectoryAttribute) != 0) return AccessDenied;

  Pending.target = name;
  SetTemporaryDirectory(name);
  r = {};
  r.ax = 0x5A00;
  r.cx = 0;  // an ordinary file
  r.dx = OffsetOf(Pending.temporary.data());
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;
  Pending.handle = r.ax;
  Pending.written = 0;
  Pending.open = true;
  Pending.pending = true;
  file.value = r.ax;
  file.open = true;
  return NoError;
}

DosError WriteHostFile(DosHandle& file, const void* bytes, std::uint16_t size) {
  if (size == 0) return NoError;  // a write of 0 bytes would truncate the file
  DosRegisters r;
  r.ax = 0x4000;
  r.bx = static_cast<std::uint16_t>(file.value);
  r.cx = size;
  r.dx = OffsetOf(bytes);
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;
  Pending.written += r.ax;
  return r.ax < size ? DiskWriteError : NoError;
}

DosError CommitHostFile(DosHandle& file) {
  DosRegisters r;
  r.ax = 0x6800;
  r.bx = static_cast<std::uint16_t>(file.value);
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;
  // A file that holds less than was written is a full disk that showed
  // late: emulators write through a buffer of the host's and take every
  // write whole, and their commit reports nothing.
  r = {};
  r.ax = 0x4202;  // to the end: DX:AX is the size
  r.bx = static_cast<std::uint16_t>(file.value);
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;
  const std::uint32_t size = static_cast<std::uint32_t>(r.dx) << 16U | r.ax;
  return size == Pending.written ? NoError : DiskWriteError;
}

DosError InstallReplacement(DosHandle& file) {
  file.open = false;
  Pending.open = false;
  DosRegisters r;
  r.ax = 0x3E00;
  r.bx = Pending.handle;
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;

  // File not found: there was no old bulletin. A read-only one fails here
  // (access denied) and stays, with the new one discarded.
  DosError deleted = DeleteFile(Pending.target.Zero());
  const bool oldRemoved = !deleted.Failed();
  if (deleted.Failed() && deleted != FileNotFound) return deleted;

  r = {};
  r.ax = 0x5600;
  r.dx = OffsetOf(Pending.temporary.data());
  r.di = OffsetOf(Pending.target.Zero());  // ES:DI, ES is ours
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) {
    // With the old bulletin gone the temporary file is the only copy; keep it.
    if (oldRemoved) Pending.pending = false;
    return error;
  }
  Pending.pending = false;
  return NoError;
}

void DiscardReplacement() {
  if (!Pending.pending) return;
  CloseTemporary();
  (void)DeleteFile(Pending.temporary.data());
  Pending.pending = false;
}
