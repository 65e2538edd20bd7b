#include "dos/dos16/traps.h"

#include <array>
#include <cstdint>

#include "dos/dos16/int21.h"
#include "dos/run_error.h"
#include "dos/short_string.h"

extern "C" {
// Set by the critical-error handler: the device's error code, low byte of DI.
std::uint16_t CriticalErrorCode = 0;
volatile std::uint8_t CriticalErrorSeen = 0;
[[noreturn]] void StopOnFault(std::uint32_t number, std::uint32_t faultOffset, std::uint32_t faultSegment);

// The entries the vectors point at. A divide error ends the run with 200
// (the run-time error of a division by zero), an invalid opcode with 216
// (that of a general fault). They run with whatever DS and SS the fault left, so they
// set both to this program's segment and give the report a fresh stack
// (nothing returns there).
[[gnu::naked]] void DivideErrorEntry() { asm("movl $200, %eax\n\tjmp FaultEntry"); }
[[gnu::naked]] void InvalidOpcodeEntry() { asm("movl $216, %eax\n\tjmp FaultEntry"); }
[[gnu::naked]] void FaultEntry() {
  asm("movw %sp, %bx\n\t"
      "movzwl %ss:(%bx), %edx\n\t"   // IP of the faulting instruction
      "movzwl %ss:2(%bx), %ecx\n\t"  // CS
      "movw %cs, %bx\n\t"
      "movw %bx, %ds\n\t"
      "movw %bx, %es\n\t"
      "movw %bx, %ss\n\t"
      "movl $__stack_top, %esp\n\t"
      "sti\n\t"
      "pushl %ecx\n\t"
      "pushl %edx\n\t"
      "pushl %eax\n\t"
      "calll StopOnFault");
}
// Fail (AL = 3) every critical error, keeping the device's reason and
// that it came.
[[gnu::naked]] void CriticalErrorEntry() {
  asm("movw %di, %cs:CriticalErrorCode\n\t"
      "movb $1, %cs:CriticalErrorSeen\n\t"
      "movb $3, %al\n\t"
      "iretw");
}
// Ctrl-C and Ctrl-Break: carry on.
[[gnu::naked]] void BreakEntry() { asm("iretw"); }
}

namespace {

struct SavedVector {
  std::uint8_t number;
  FarAddress previous;
};
std::array<SavedVector, 2> Saved{{{0x00, {}}, {0x06, {}}}};
bool Installed = false;
bool Stopping = false;

FarAddress Here(void (*entry)()) {
  return {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(entry)), ProgramSegment()};
}

void AppendHex(ShortString<20>& text, std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) text.Append("0123456789ABCDEF"[(value >> shift) & 0xFU]);
}

}  // namespace

extern "C" void StopOnFault(std::uint32_t number, std::uint32_t faultOffset, std::uint32_t faultSegment) {
  if (Stopping) {
    // A fault while reporting one: leave at once.
    RemoveTraps();
    DosRegisters r;
    r.ax = static_cast<std::uint16_t>(0x4C00U | number);
    CallDos(r);
  }
  Stopping = true;
  // A run-time error's place: the segment relative to the program's own.
  ShortString<20> location;
  AppendHex(location, static_cast<std::uint16_t>(faultSegment - ProgramSegment()));
  location.Append(':');
  AppendHex(location, static_cast<std::uint16_t>(faultOffset));
  location.Append('\0');
  StopWithRunError(DosError{static_cast<std::uint16_t>(number)}, location.text.data());
}

void InstallTraps() {
  for (SavedVector& vector : Saved) vector.previous = ReadInterruptVector(vector.number);
  SetInterruptVector(0x00, Here(DivideErrorEntry));
  SetInterruptVector(0x06, Here(InvalidOpcodeEntry));
  Installed = true;
  // DOS puts these two back from the PSP when the program ends.
  SetInterruptVector(0x23, Here(BreakEntry));
  SetInterruptVector(0x24, Here(CriticalErrorEntry));
}

void RemoveTraps() {
  if (!Installed) return;
  for (const SavedVector& vector : Saved) SetInterruptVector(vector.number, vector.previous);
  Installed = false;
}

DosError CriticalError() { return DosError{static_cast<std::uint16_t>(150U + (CriticalErrorCode & 0xFFU))}; }
