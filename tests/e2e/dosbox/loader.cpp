// LOADER.COM JOBFILE: starts a program with exactly the environment block
// and command tail the job file holds, which dosbox's own shell cannot
// (its SET upper-cases names, and its block starts with PATH and COMSPEC).
// Ends with the program's exit code. Says so on standard output if the
// program left interrupt vector 00h or 06h changed.
//
// Job file: the program's name and a zero byte; the tail's length (at
// most 126) and its bytes; then the environment block, entries each ended
// by a zero byte, the block by one more.
#include <array>
#include <cstdint>
#include <string_view>

#include "dos/dos16/int21.h"

extern "C" std::uint16_t ExecProgram(std::uint32_t nameOffset, std::uint32_t blockOffset);
extern "C" char __stack_top[];

// 4B00h may leave no register as it was (DOS 2 loses even SS:SP), so the
// call saves the stack in the code segment and sets the segments again.
asm(R"(
	.text
	.globl	ExecProgram
ExecProgram:
	pushl	%ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	movl	20(%esp), %edx
	movl	24(%esp), %ebx
	movl	%esp, %cs:SavedStack
	movw	$0x4b00, %ax
	int	$0x21
	movw	%cs, %cx
	movw	%cx, %ss
	movl	%cs:SavedStack, %esp
	movw	%cx, %ds
	movw	%cx, %es
	jc	1f
	xorw	%ax, %ax
1:	movzwl	%ax, %eax
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	retl
	.data
	.p2align 2
SavedStack:
	.long	0
)");

namespace {

struct [[gnu::packed]] ExecBlock {
  std::uint16_t environmentSegment;
  std::uint16_t tailOffset, tailSegment;
  std::uint16_t fcb1Offset, fcb1Segment;
  std::uint16_t fcb2Offset, fcb2Segment;
};

std::array<char, 8192> Job;
// The block must start on a paragraph; one spare paragraph for that.
std::array<char, 8192 + 16> Environment;
std::array<char, 128> Tail;
ExecBlock Block;

void Say(std::string_view text) {
  DosRegisters r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<std::uint16_t>(text.size());
  r.dx = OffsetOf(text.data());
  CallDos(r);
}

[[noreturn]] void Exit(std::uint8_t code) {
  DosRegisters r;
  r.ax = static_cast<std::uint16_t>(0x4C00U | code);
  CallDos(r);
  __builtin_unreachable();
}

[[noreturn]] void Fail(std::string_view why) {
  Say("LOADER: ");
  Say(why);
  Say("\r\n");
  Exit(255);
}

std::uint16_t ReadJob() {
  // The tail holds the job file's name, after blanks.
  std::array<char, 128> name{};
  const std::uint8_t length = ReadFarByte(ProgramSegment(), 0x80);
  std::uint16_t used = 0;
  for (std::uint16_t i = 0; i < length && i < 126; ++i) {
    const char c = static_cast<char>(ReadFarByte(ProgramSegment(), static_cast<std::uint16_t>(0x81 + i)));
    if (c != ' ' && c != '\t') name[used++] = c;
  }
  DosRegisters r;
  r.ax = 0x3D00;
  r.dx = OffsetOf(name.data());
  CallDos(r);
  if (r.carry) Fail("cannot open the job file");
  const std::uint16_t handle = r.ax;
  r = {};
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = Job.size();
  r.dx = OffsetOf(Job.data());
  CallDos(r);
  if (r.carry) Fail("cannot read the job file");
  const std::uint16_t size = r.ax;
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  CallDos(r);
  return size;
}

}  // namespace

int main(int, char**) {
  const std::uint16_t size = ReadJob();
  std::uint16_t at = 0;
  while (at < size && Job[at] != '\0') ++at;
  if (at + 2 > size) Fail("no program name in the job file");
  const char* program = Job.data();
  ++at;
  const std::uint8_t tailLength = static_cast<std::uint8_t>(Job[at++]);
  if (tailLength > 126 || at + tailLength > size) Fail("bad command tail in the job file");
  Tail[0] = static_cast<char>(tailLength);
  for (std::uint8_t i = 0; i < tailLength; ++i) Tail[1U + i] = Job[at++];
  Tail[1U + tailLength] = '\r';

  const std::uint16_t environmentOffset = static_cast<std::uint16_t>((OffsetOf(Environment.data()) + 15U) & 0xFFF0U);
  char* environment = reinterpret_cast<char*>(static_cast<std::uintptr_t>(environmentOffset));
  std::uint16_t environmentSize = 0;
  while (at < size) environment[environmentSize++] = Job[at++];
  // DOS copies the block up to its first pair of zero bytes.
  environment[environmentSize++] = '\0';
  environment[environmentSize++] = '\0';

  const std::uint16_t segment = ProgramSegment();
  Block.environmentSegment = static_cast<std::uint16_t>(segment + environmentOffset / 16U);
  Block.tailOffset = OffsetOf(Tail.data());
  Block.tailSegment = segment;
  Block.fcb1Offset = 0x5C;
  Block.fcb1Segment = segment;
  Block.fcb2Offset = 0x6C;
  Block.fcb2Segment = segment;

  // Give back all memory past the stack, for the program to load into.
  DosRegisters r;
  r.ax = 0x4A00;
  r.bx = static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15U) / 16U);
  CallDos(r);  // ES is this program's PSP
  if (r.carry) Fail("cannot shrink its memory");

  const FarAddress divide = ReadInterruptVector(0x00);
  const FarAddress opcode = ReadInterruptVector(0x06);
  if (std::uint16_t error = ExecProgram(OffsetOf(program), OffsetOf(&Block)); error != 0)
    Fail("cannot start the program");
  r = {};
  r.ax = 0x4D00;
  CallDos(r);
  const auto code = static_cast<std::uint8_t>(r.ax & 0xFFU);

  const FarAddress divideAfter = ReadInterruptVector(0x00);
  const FarAddress opcodeAfter = ReadInterruptVector(0x06);
  if (divideAfter.offset != divide.offset || divideAfter.segment != divide.segment) {
    Say("LOADER: vector 00h left changed\r\n");
    SetInterruptVector(0x00, divide);
  }
  if (opcodeAfter.offset != opcode.offset || opcodeAfter.segment != opcode.segment) {
    Say("LOADER: vector 06h left changed\r\n");
    SetInterruptVector(0x06, opcode);
  }
  Exit(code);
}
