// Bulletins on DOS: written to a temporary file in the bulletin's own
// directory, committed, renamed to a second temporary name that says it is
// complete, then the old bulletin is deleted and the complete one renamed
// into its place. DOS has no rename over an existing file, so between the
// delete and the rename only the new one exists, complete, under its
// second name.
//
// A power cut may leave any of these steps half on the disk, a directory
// entry there before its FAT: so before anything is written, a run
// settles what an earlier one left of each bulletin. BULL7.$W (BULL7.CBS:
// BULL7.$CW) was named while it was written and never holds the only copy:
// it goes. BULL7.$R (BULL7.$CR) was named once complete: it goes when the
// bulletin is there or it is empty, and else it is put in place. Only then
// are the new files written, so none lands in clusters that a stale entry
// still names and its deletion would free. The files of the digits 0 and
// 1 that earlier versions left go too where the bulletin is there or they
// are empty; else, once this run's bulletin is in place.
//
// A device, one of the names DOS reserves or any installed driver, as
// DOS's IOCTL tells of the handle, is written to itself, as DOS programs
// always did: no temporary file, no rename. The clock is no such device:
// its bytes would set the time.
#include <array>

#include "dos/dos16/int21.h"
#include "dos/dos16/names.h"
#include "dos/dos16/replace.h"
#include "dos/file_attributes.h"
#include "dos/host.h"

namespace {

constexpr DosError FileExists{80};
constexpr std::uint16_t DeviceInformationBit = 0x80;
constexpr std::uint16_t ClockDeviceBit = 0x08;
constexpr std::uint16_t RawDeviceBit = 0x20;
constexpr std::array<char, 2> EarlierSlots{'0', '1'};

struct Replacement {
  DosName target;
  TemporaryName temporary;
  std::uint16_t handle = 0;
  std::uint32_t written = 0;  // bytes DOS took
  bool open = false;
  bool pending = false;
  bool device = false;
};
Replacement Pending;

// The bulletins this run put in place, whose files of earlier versions go
// at the end.
std::array<DosName, 2> Installed;
std::uint8_t InstalledCount = 0;

DosError DeleteFile(const char* name) {
  DosRegisters r;
  r.ax = 0x4100;
  r.dx = OffsetOf(name);
  CallDos(r);
  return CallError(r);
}

DosError RenameFile(const char* from, const char* to) {
  DosRegisters r;
  r.ax = 0x5600;
  r.dx = OffsetOf(from);
  r.di = OffsetOf(to);  // ES:DI, ES is ours
  CallDos(r);
  return CallError(r);
}

// Whatever DOS holds in its buffers goes to the disk (disk reset): a step
// that a later one relies on is there before the later one starts.
void FlushBuffers() {
  DosRegisters r;
  r.ax = 0x0D00;
  CallDos(r);
}

void CloseHandle(std::uint16_t handle) {
  DosRegisters r;
  r.ax = 0x3E00;
  r.bx = handle;
  CallDos(r);
}

// The disk transfer area of the search below.
FoundEntry FoundArea;

// A file of the name, hidden and system ones too, and its size.
bool FindFile(const char* name, std::uint32_t& size) {
  const DosRegisters r = FindFirstEntry(name, HiddenAttribute | SystemAttribute, FoundArea);
  if (r.carry || r.critical) return false;
  size = FoundSize(FoundArea);
  return true;
}

// What an earlier run left of the bulletin name, settled as the head of
// this file says.
DosError SettleLeftovers(const DosName& name, bool bulletinThere) {
  TemporaryName left;
  MakeTemporaryName(name, BeingWritten, left);
  if (DosError error = DeleteFile(left.Zero()); error.Failed() && error != FileNotFound) return error;
  MakeTemporaryName(name, Complete, left);
  std::uint32_t size = 0;
  if (FindFile(left.Zero(), size)) {
    const bool putInPlace = !bulletinThere && size != 0;
    DosError error = putInPlace ? RenameFile(left.Zero(), name.Zero()) : DeleteFile(left.Zero());
    if (error.Failed()) return error;
    bulletinThere = bulletinThere || putInPlace;
  }
  // Those of earlier versions no longer stand in this run's way: one that
  // will not go stays.
  for (char slot : EarlierSlots) {
    MakeTemporaryName(name, slot, left);
    if (bulletinThere || (FindFile(left.Zero(), size) && size == 0)) (void)DeleteFile(left.Zero());
  }
  FlushBuffers();
  return NoError;
}

void CloseTemporary() {
  if (!Pending.open) return;
  Pending.open = false;
  CloseHandle(Pending.handle);
}

// DOS's word on a handle: a device (bit 7) and its kind, or a file.
bool IsDevice(std::uint16_t handle, std::uint16_t& information) {
  DosRegisters r;
  r.ax = 0x4400;
  r.bx = handle;
  CallDos(r);
  information = r.dx;
  return !r.carry && (r.dx & DeviceInformationBit) != 0;
}

// A device of the name, opened for writing, as DOS tells of the handle;
// false for a file, or for a name that is not there. A reserved name is
// opened without the extension, as DOS finds it: "NUL.TXT.CBS" is no name
// DOS takes, but it is the device NUL.
DosError OpenDevice(const DosName& name, bool& device) {
  device = false;
  DosName deviceName = name;
  if (!DosDeviceOf(name.View()).empty()) MakeDeviceName(name, deviceName);
  DosRegisters r;
  r.ax = 0x3D01;
  r.dx = OffsetOf(deviceName.Zero());
  CallDos(r);
  if (r.critical) return CallError(r);
  if (r.carry) return NoError;
  const std::uint16_t handle = r.ax;
  std::uint16_t information = 0;
  if (!IsDevice(handle, information)) {
    CloseHandle(handle);
    return NoError;
  }
  if ((information & ClockDeviceBit) != 0) {
    CloseHandle(handle);
    return AccessDenied;
  }
  // Raw: the bulletin's bytes go out as they are, none taken as a control
  // character.
  r = {};
  r.ax = 0x4401;
  r.bx = handle;
  r.dx = static_cast<std::uint16_t>((information & 0xFFU) | RawDeviceBit);
  CallDos(r);
  device = true;
  Pending.handle = handle;
  return NoError;
}

// 5Bh creates only a file that is not there: what stands under the name
// after the leftovers were settled is the sysop's. The file carries the old
// bulletin's hidden and system bits from the start, and archive: a cut
// before its rename leaves nothing visible that was not.
DosError CreateTemporary(std::uint16_t attributes) {
  DosRegisters r;
  r.ax = 0x5B00;
  r.cx = attributes | ArchiveAttribute;
  r.dx = OffsetOf(Pending.temporary.Zero());
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error == FileExists ? AccessDenied : error;
  Pending.handle = r.ax;
  std::uint16_t information = 0;
  if (IsDevice(Pending.handle, information)) {
    CloseHandle(Pending.handle);
    return AccessDenied;
  }
  return NoError;
}

}  // namespace

// The fixed rule, then what DOS's IOCTL tells of a handle opened for
// reading (which changes nothing): an installed driver no list names is a
// device too, and the clock is one no bulletin may go to. The run and the
// checker ask the same.
HostNameKind ClassifyBulletinName(const DosName& name) {
  const HostNameKind kind = ClassifyDosBulletinName(name);
  if (kind == HostNameKind::Invalid) return kind;
  DosName deviceName = name;
  if (kind == HostNameKind::Device) MakeDeviceName(name, deviceName);
  DosRegisters r;
  r.ax = 0x3D40;  // read, deny none
  r.dx = OffsetOf(deviceName.Zero());
  CallDos(r);
  if (r.critical || r.carry) return kind;
  const std::uint16_t handle = r.ax;
  std::uint16_t information = 0;
  const bool device = IsDevice(handle, information);
  CloseHandle(handle);
  if (!device) return kind;
  return (information & ClockDeviceBit) != 0 ? HostNameKind::Forbidden : HostNameKind::Device;
}

// Both names are asked before either bulletin is written: a device no
// list names, a directory of the name or a read-only bulletin is found
// here, and what earlier runs left is settled.
DosError PrepareReplacement(const DosName& name) {
  bool device = false;
  if (DosError error = OpenDevice(name, device); error.Failed()) return error;
  if (device) {
    CloseHandle(Pending.handle);
    return NoError;
  }
  DosRegisters r;
  r.ax = 0x4300;
  r.dx = OffsetOf(name.Zero());
  CallDos(r);
  if (r.critical || (r.carry && r.ax != FileNotFound.number)) return CallError(r);
  const bool exists = !r.carry;
  if (exists && (r.cx & (DirectoryAttribute | ReadOnlyAttribute)) != 0) return AccessDenied;
  return SettleLeftovers(name, exists);
}

DosError CreateReplacement(const DosName& name, DosHandle& file) {
  Pending.target = name;
  Pending.written = 0;
  if (DosError error = OpenDevice(name, Pending.device); error.Failed()) return error;
  if (!Pending.device) {
    DosRegisters r;
    r.ax = 0x4300;
    r.dx = OffsetOf(name.Zero());
    CallDos(r);
    if (r.critical) return CallError(r);
    MakeTemporaryName(name, BeingWritten, Pending.temporary);
    if (DosError error = CreateTemporary(r.carry ? 0 : r.cx & (HiddenAttribute | SystemAttribute)); error.Failed())
      return error;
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

  // Complete: its name says so on the disk before the old one goes.
  TemporaryName complete;
  MakeTemporaryName(Pending.target, Complete, complete);
  if (DosError error = RenameFile(Pending.temporary.Zero(), complete.Zero()); error.Failed()) return error;
  Pending.temporary = complete;
  FlushBuffers();

  // File not found: there was no old bulletin.
  DosError deleted = DeleteFile(Pending.target.Zero());
  const bool oldRemoved = !deleted.Failed();
  if (deleted.Failed() && deleted != FileNotFound) return deleted;

  if (DosError error = RenameFile(complete.Zero(), Pending.target.Zero()); error.Failed()) {
    // With the old bulletin gone the complete file is the only copy; keep
    // it, for the next run to put in place.
    if (oldRemoved) Pending.pending = false;
    return error;
  }
  Pending.pending = false;
  FlushBuffers();
  if (InstalledCount < Installed.size()) Installed[InstalledCount++] = Pending.target;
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
    for (char slot : EarlierSlots) {
      MakeTemporaryName(Installed[i], slot, stale);
      (void)DeleteFile(stale.Zero());
    }
  InstalledCount = 0;
}
