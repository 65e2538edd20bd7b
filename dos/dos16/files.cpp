// Existing files on DOS: the probe's search, and opens in a DOS mode.
#include <array>

#include "dos/dos16/int21.h"
#include "dos/host.h"

namespace {
// The disk transfer area for find-first; only the found name's first byte
// (offset 30) is looked at.
FoundEntry SearchResultArea;
}  // namespace

bool FindOrdinaryFile(const DosName& name) {
  SearchResultArea[30] = 0;
  const DosRegisters r = FindFirstEntry(name.Zero(), 0, SearchResultArea);  // ordinary files only
  return !r.carry && !r.critical && SearchResultArea[30] != 0;
}

DosError OpenHostFile(const DosName& name, std::uint8_t openMode, DosHandle& file) {
  DosRegisters r;
  r.ax = static_cast<std::uint16_t>(0x3D00U | openMode);
  r.dx = OffsetOf(name.Zero());
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;
  file.value = r.ax;
  file.open = true;
  return NoError;
}

DosError SeekHostFile(DosHandle& file, std::uint32_t offset) {
  DosRegisters r;
  r.ax = 0x4200;
  r.bx = static_cast<std::uint16_t>(file.value);
  r.cx = static_cast<std::uint16_t>(offset >> 16U);
  r.dx = static_cast<std::uint16_t>(offset & 0xFFFFU);
  CallDos(r);
  return CallError(r);
}

DosError ReadHostFile(DosHandle& file, void* bytes, std::uint16_t size, std::uint16_t& got) {
  got = 0;
  DosRegisters r;
  r.ax = 0x3F00;
  r.bx = static_cast<std::uint16_t>(file.value);
  r.cx = size;
  r.dx = OffsetOf(bytes);
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;
  got = r.ax;
  return NoError;
}

DosError CloseHostFile(DosHandle& file) {
  file.open = false;
  DosRegisters r;
  r.ax = 0x3E00;
  r.bx = static_cast<std::uint16_t>(file.value);
  CallDos(r);
  return CallError(r);
}

namespace {
// DOS's own canonical form of a name (INT 21h 60h): drive, upper case,
// every "." and ".." taken away, each part cut to 8.3 as DOS cuts it.
using TrueName = std::array<char, 128>;
TrueName FirstTrueName;
TrueName SecondTrueName;

bool ResolveTrueName(const DosName& name, TrueName& resolved) {
  resolved[0] = '\0';
  DosRegisters r;
  r.ax = 0x6000;
  r.si = OffsetOf(name.Zero());
  r.di = OffsetOf(resolved.data());
  CallDos(r);
  return !r.carry && !r.critical && resolved[0] != '\0';
}
}  // namespace

bool SameHostFile(const DosName& first, const DosName& second) {
  if (!ResolveTrueName(first, FirstTrueName) || !ResolveTrueName(second, SecondTrueName)) return false;
  for (std::size_t i = 0; i < FirstTrueName.size(); ++i) {
    if (FirstTrueName[i] != SecondTrueName[i]) return false;
    if (FirstTrueName[i] == '\0') return true;
  }
  return true;
}
