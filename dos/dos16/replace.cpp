// Bulletins on DOS: written to a temporary file in the bulletin's own
// directory, committed, then the old bulletin is deleted and the new one
// renamed into its place. DOS has no rename over an existing file, so
// between the delete and the rename only the new one exists, complete,
// under the temporary name.
//
// The temporary name is fixed, from the bulletin's own: BULL7 is written
// as BULL7.$0, BULL7.CBS as BULL7.$C0 (slot 1 when a file of slot 0 is
// there). One left by a run that was stopped, or by one whose rename
// failed after the delete (then it is the only copy), is recognised by the
// next run of that bulletin and removed once its new bulletins are in
// place, never before.
//
// A device name (NUL, CON, PRN, AUX, COMn, LPTn) is written to the device
// itself, as DOS programs always did: no temporary file, no rename.
#include <array>

#include "dos/dos16/int21.h"
#include "dos/dos16/names.h"
#include "dos/dos16/replace.h"
#include "dos/file_attributes.h"
#include "dos/host.h"

namespace {

constexpr std::uint16_t FileExists = 80;
constexpr std::uint16_t DeviceInformationBit = 0x80;
constexpr std::uint16_t RawDeviceBit = 0x20;
constexpr char Slots = 2;

struct Replacement {
  DosName target;
  TemporaryName temporary;
  std::uint16_t handle = 0;
  std::uint32_t written = 0;         // bytes DOS took
  std::uint16_t keptAttributes = 0;  // hidden and system, from the old one
  bool open = false;
  bool pending = false;
  bool device = false;
};
Replacement Pending;

// The bulletins this run put in place, whose stale temporary files go at
// the end.
std::array<DosName, 2> Installed;
std::uint8_t InstalledCount = 0;

DosError DeleteFile(const char* name) {
  DosRegisters r;
  r.ax = 0x4100;
  r.dx = OffsetOf(name);
  CallDos(r);
  return CallError(r);
}

DosError SetAttributes(const char* name, std::uint16_t attributes) {
  DosRegisters r;
  r.ax = 0x4301;
  r.cx = attributes;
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

// A device of the name, opened for writing; false for a file, or for a
// device name no driver answers to (DOS takes that as a file name). The
// device is opened by its name without the extension, as DOS finds it:
// "NUL.TXT.CBS" is no name DOS takes, but it is the device NUL.
DosError OpenDevice(const DosName& name, bool& device) {
  device = false;
  if (DosDeviceOf(name.View()).empty()) return NoError;
  DosName deviceName;
  MakeDeviceName(name, deviceName);
  DosRegisters r;
  r.ax = 0x3D01;
  r.dx = OffsetOf(deviceName.Zero());
  CallDos(r);
  if (r.critical) return CallError(r);
  if (r.carry) return NoError;
  const std::uint16_t handle = r.ax;
  r = {};
  r.ax = 0x4400;
  r.bx = handle;
  CallDos(r);
  if (!r.carry && (r.dx & DeviceInformationBit) != 0) {
    // Raw: the bulletin's bytes go out as they are, none taken as a
    // control character.
    const std::uint16_t information = r.dx;
    r = {};
    r.ax = 0x4401;
    r.bx = handle;
    r.dx = static_cast<std::uint16_t>((information & 0xFFU) | RawDeviceBit);
    CallDos(r);
    device = true;
    Pending.handle = handle;
    return NoError;
  }
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  CallDos(r);
  return NoError;
}

// 5Bh creates only a file that is not there, so a stale temporary file
// stays as it is until this run's bulletins are in place.
DosError CreateTemporary(const DosName& name) {
  for (char slot = 0; slot < Slots; ++slot) {
    MakeTemporaryName(name, slot, Pending.temporary);
    DosRegisters r;
    r.ax = 0x5B00;
    r.cx = 0;  // an ordinary file
    r.dx = OffsetOf(Pending.temporary.Zero());
    CallDos(r);
    if (!r.critical && r.carry && r.ax == FileExists) continue;
    if (DosError error = CallError(r); error.Failed()) return error;
    Pending.handle = r.ax;
    return NoError;
  }
  // Both slots hold files of earlier runs, one perhaps the only copy of a
  // bulletin: leave them for the sysop.
  return AccessDenied;
}

}  // namespace

HostNameKind ClassifyBulletinName(const DosName& name) { return ClassifyDosBulletinName(name); }

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  Pending.target = name;
  Pending.written = 0;
  if (DosError error = OpenDevice(name, Pending.device); error.Failed()) return error;
  if (!Pending.device) {
    // A directory of the bulletin's name, or a read-only bulletin, is
    // refused here, as creating the file itself would be, before anything
    // is written.
    DosRegisters r;
    r.ax = 0x4300;
    r.dx = OffsetOf(name.Zero());
    CallDos(r);
    if (r.critical) return CallError(r);
    const bool exists = !r.carry;
    if (exists && (r.cx & (DirectoryAttribute | ReadOnlyAttribute)) != 0) return AccessDenied;
    Pending.keptAttributes = exists ? (r.cx & (HiddenAttribute | SystemAttribute)) : 0;
    if (DosError error = CreateTemporary(name); error.Failed()) return error;
    Pending.pending = true;
  }
  Pending.open = true;
  file.value = Pending.handle;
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
  if (Pending.device) return NoError;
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
  if (Pending.device) return NoError;

  // File not found: there was no old bulletin.
  DosError deleted = DeleteFile(Pending.target.Zero());
  const bool oldRemoved = !deleted.Failed();
  if (deleted.Failed() && deleted != FileNotFound) return deleted;

  r = {};
  r.ax = 0x5600;
  r.dx = OffsetOf(Pending.temporary.Zero());
  r.di = OffsetOf(Pending.target.Zero());  // ES:DI, ES is ours
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) {
    // With the old bulletin gone the temporary file is the only copy; keep
    // it, for the next run to find.
    if (oldRemoved) Pending.pending = false;
    return error;
  }
  Pending.pending = false;
  if (InstalledCount < Installed.size()) Installed[InstalledCount++] = Pending.target;
  // Hidden and system stay as they were; the new contents are to be backed up.
  if (Pending.keptAttributes != 0)
    return SetAttributes(Pending.target.Zero(), Pending.keptAttributes | ArchiveAttribute);
  return NoError;
}

void DiscardReplacement() {
  if (!Pending.pending) {
    CloseTemporary();
    return;
  }
  CloseTemporary();
  (void)DeleteFile(Pending.temporary.Zero());
  Pending.pending = false;
}

void RemoveStaleTemporaries() {
  TemporaryName stale;
  for (std::uint8_t i = 0; i < InstalledCount; ++i)
    for (char slot = 0; slot < Slots; ++slot) {
      MakeTemporaryName(Installed[i], slot, stale);
      (void)DeleteFile(stale.Zero());
    }
  InstalledCount = 0;
}
