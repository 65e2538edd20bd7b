// Calls into DOS (INT 21h) and the segment's own bytes outside C++'s
// reach: the PSP, far memory, interrupt vectors.
#pragma once

#include <array>
#include <cstdint>

#include "dos/dos_error.h"

struct DosRegisters {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  bool carry = false;
  // The critical-error handler ran during the call: the call failed, with
  // that device error, whatever DOS returned after the Fail.
  bool critical = false;
};

// DS and ES stay this program's segment; DS:DX and ES:DI pointers are
// plain offsets.
void CallDos(DosRegisters& registers);

// The error of a call that failed, as a number the report can show: 150
// and up after a critical error, else DOS's own for a call that set carry.
DosError CallError(const DosRegisters& registers);

// Offset within this program's segment of an object, for DX, SI and DI.
inline std::uint16_t OffsetOf(const void* object) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(object));
}

// Find first matching file (4Eh) with the attribute mask, area made the
// disk transfer area first (1Ah); what DOS answered. The area holds the
// entry in DOS's layout: attributes at 21, size at 26, name at 30.
using FoundEntry = std::array<unsigned char, 43>;
DosRegisters FindFirstEntry(const char* name, std::uint16_t attributes, FoundEntry& area);
inline std::uint32_t FoundSize(const FoundEntry& area) {
  return static_cast<std::uint32_t>(area[26]) | static_cast<std::uint32_t>(area[27]) << 8U |
         static_cast<std::uint32_t>(area[28]) << 16U | static_cast<std::uint32_t>(area[29]) << 24U;
}

std::uint8_t ReadFarByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t ReadFarWord(std::uint16_t segment, std::uint16_t offset);
std::uint16_t ProgramSegment();

struct FarAddress {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
};
FarAddress ReadInterruptVector(std::uint8_t number);
void SetInterruptVector(std::uint8_t number, FarAddress handler);
