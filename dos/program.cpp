/*
 * Starts the host, then passes on its command tail and the file mode.
 */
#include "dos/program.h"

#include "dos/command_tail.h"
#include "dos/host.h"
#include "dos/record_file.h"

void StartProgram(int argumentCount, char** arguments, std::uint8_t recordFileMode) {
  // The returned tail is a temporary, gone once this statement ends.
  SplitCommandTail(StartHost(argumentCount, arguments).View());
  SetRecordFileMode(recordFileMode);
}
