#include "dos/dos16/int21.h"

#include "dos/dos16/traps.h"

void CallDos(DosRegisters& r) {
  CriticalErrorSeen = 0;
  std::uint8_t carry = 0;
  asm volatile("int $0x21\n\tsetc %b6"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=qm"(carry)
               :
               : "memory", "cc");
  r.carry = carry != 0;
  r.critical = CriticalErrorSeen != 0;
}

DosError CallError(const DosRegisters& r) {
  // After the handler's Fail, DOS 3.3 returns 83 ("failed on INT 24h") and
  // FreeDOS the call's own error (3 for an empty drive, 5 for a
  // write-protected disk): the device's reason is the one to report.
  if (r.critical) return CriticalError();
  if (!r.carry) return NoError;
  return DosError{r.ax};
}

std::uint8_t ReadFarByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t byte = 0;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(byte) : "r"(segment), "r"(std::uint32_t{offset}));
  return byte;
}

std::uint16_t ReadFarWord(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(ReadFarByte(segment, offset) |
                                    ReadFarByte(segment, static_cast<std::uint16_t>(offset + 1)) << 8U);
}

std::uint16_t ProgramSegment() {
  std::uint16_t segment = 0;
  asm("movw %%cs, %w0" : "=r"(segment));
  return segment;
}

FarAddress ReadInterruptVector(std::uint8_t number) {
  FarAddress vector;
  // 35h answers in ES:BX; ES must be ours again before any compiled code.
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
               : "=b"(vector.offset), "=r"(vector.segment)
               : "a"(static_cast<std::uint16_t>(0x3500U | number))
               : "memory");
  return vector;
}

void SetInterruptVector(std::uint8_t number, FarAddress handler) {
  // 25h takes the handler in DS:DX; DS is ours again right after.
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<std::uint16_t>(0x2500U | number)), "d"(handler.offset), "r"(handler.segment)
               : "memory");
}

DosRegisters FindFirstEntry(const char* name, std::uint16_t attributes, FoundEntry& area) {
  DosRegisters r;
  r.ax = 0x1A00;
  r.dx = OffsetOf(area.data());
  CallDos(r);
  r = {};
  r.ax = 0x4E00;
  r.cx = attributes;
  r.dx = OffsetOf(name);
  CallDos(r);
  return r;
}
