#include "dos/program.h"

#include "dos/command_tail.h"
#include "dos/host.h"

void StartProgram(int argumentCount, char** arguments, std::uint8_t recordFileMode) {
  StartHost(argumentCount, arguments);
  SetRecordFileMode(recordFileMode);
  ShortString<255> tail;
  ReadCommandTail(tail);
  SplitCommandTail(tail.View());
}

void EndProgram(std::uint8_t exitCode) { ExitHost(exitCode); }
