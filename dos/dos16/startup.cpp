// Start-up, environment block, command tail, console, date and exit on
// DOS itself.
#include "dos/dos16/int21.h"
#include "dos/dos16/replace.h"
#include "dos/dos16/traps.h"
#include "dos/host.h"

// 1 in the checker, 0 in the run: a symbol the build defines, whose
// address is its value (weak, so that the compiler may not take it for
// an object that must have an address).
extern "C" const char __checker_program __attribute__((weak));  // NOLINT(bugprone-reserved-identifier)

namespace {

// Offsets in the program segment prefix.
constexpr std::uint16_t EnvironmentSegmentOffset = 0x2C;
constexpr std::uint16_t CommandTailOffset = 0x80;

std::uint16_t EnvironmentSegment = 0;
std::uint16_t EnvironmentSize = 0;  // bytes DOS allocated for the block

// The PSP lies at offset 0 of the program's segment, where C++ sees only a
// null pointer.
std::uint8_t Psp(std::uint16_t offset) { return ReadFarByte(ProgramSegment(), offset); }

DosError WriteHandle(std::uint16_t handle, std::string_view bytes) {
  if (bytes.empty()) return NoError;
  DosRegisters r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(bytes.size());
  r.dx = OffsetOf(bytes.data());
  CallDos(r);
  if (DosError error = CallError(r); error.Failed()) return error;
  return r.ax < bytes.size() ? DiskWriteError : NoError;
}

}  // namespace

ShortString<255> StartHost(int, char**) {
  // Create-unique and create-new (5Ah, 5Bh) came with DOS 3.0, commit (68h)
  // with 3.3: stop before any file is touched. 30h answers with the major
  // version in AL, the minor in AH.
  DosRegisters version;
  version.ax = 0x3000;
  CallDos(version);
  if ((version.ax & 0xFFU) < 3 || ((version.ax & 0xFFU) == 3 && (version.ax >> 8U) < 30)) {
    // The checker tells it as the run's fault, in its report's way.
    if (reinterpret_cast<std::uintptr_t>(&__checker_program) != 0) {
      (void)WriteStandardOutput(
          "HOURPLOT CRITICAL - this DOS is older than 3.3, which HOURPLOT needs: a run stops at once\r\n");
      ExitHost(2);
    }
    (void)WriteStandardOutput("This program needs DOS 3.3 or later.\r\n");
    ExitHost(1);
  }

  // The tail first: the default disk transfer area at PSP:80h overlaps it,
  // and the first find-first would overwrite it.
  ShortString<255> tail;
  const std::uint8_t tailLength = Psp(CommandTailOffset);
  for (std::uint16_t i = 0; i < tailLength && i < 127; ++i)
    tail.Append(static_cast<char>(Psp(static_cast<std::uint16_t>(CommandTailOffset + 1 + i))));

  // The block's size is in the memory control block just below it.
  EnvironmentSegment = ReadFarWord(ProgramSegment(), EnvironmentSegmentOffset);
  EnvironmentSize = 0;
  if (EnvironmentSegment != 0) {
    const std::uint16_t paragraphs = ReadFarWord(static_cast<std::uint16_t>(EnvironmentSegment - 1), 3);
    EnvironmentSize = paragraphs >= 0x1000 ? 0xFFFF : static_cast<std::uint16_t>(paragraphs * 16U);
  }
  InstallTraps();
  return tail;
}

void ExitHost(std::uint8_t code) {
  // Only a run whose bulletins are all in place may remove what earlier
  // runs left: one of those may be the only copy of a bulletin.
  if (code == 0) RemoveStaleTemporaries();
  RemoveTraps();
  DosRegisters r;
  r.ax = static_cast<std::uint16_t>(0x4C00U | code);
  CallDos(r);
  __builtin_unreachable();
}

unsigned char ReadEnvironmentByte(std::uint16_t offset) {
  return offset < EnvironmentSize ? ReadFarByte(EnvironmentSegment, offset) : 0;
}

DosError WriteStandardOutput(std::string_view bytes) { return WriteHandle(1, bytes); }

void WriteStandardError(std::string_view bytes) { (void)WriteHandle(2, bytes); }

SystemDate ReadSystemDate() {
  DosRegisters r;
  r.ax = 0x2A00;
  CallDos(r);
  return {r.cx, static_cast<std::uint8_t>(r.dx >> 8U), static_cast<std::uint8_t>(r.dx & 0xFFU)};
}
