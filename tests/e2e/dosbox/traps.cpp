// TRAPS.COM WHAT: the DOS host's processor-exception handling, on purpose.
// Starts as the programs do, leaves a replacement file pending, then
// divides by zero (DIVIDE), runs an invalid opcode (OPCODE) or a 486
// instruction (BSWAP), or does nothing (NONE) and finishes the file. Each
// faulting instruction has a global label, so a test can tell from the
// symbols where the report must say the fault was.
#include "dos/command_tail.h"
#include "dos/console.h"
#include "dos/program.h"
#include "dos/record_file.h"
#include "dos/run_error.h"
#include "dos/text_file.h"

int main(int argumentCount, char** arguments) {
  StartProgram(argumentCount, arguments, ReadWriteDenyNone);
  const std::string_view what = CommandWord(1);
  static TextOutput output;
  CheckIo(CreateTextOutput(output, "TRAP.TXT"), "create");
  CheckIo(WriteTextOutput(output, "whole\r\n"), "write");
  PrintLine(" before ", what);
  if (what == "DIVIDE") {
    asm volatile("xorw %%cx, %%cx\n\t.globl TrapDivide\nTrapDivide:\n\tdivw %%cx" : : : "ax", "cx", "dx");
  } else if (what == "OPCODE") {
    asm volatile(".globl TrapOpcode\nTrapOpcode:\n\tud2");
  } else if (what == "BSWAP") {
    asm volatile(".globl TrapBswap\nTrapBswap:\n\tbswapl %%eax" : : : "eax");
  }
  PrintLine(" after");
  CheckIo(FlushTextOutput(output), "flush");
  CheckIo(CloseTextOutput(output), "close");
  return 0;
}
