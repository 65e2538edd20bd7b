#include "check/check_board.h"

#include "check/board_check.h"
#include "check/check_log.h"
#include "check/findings.h"
#include "dos/command_tail.h"
#include "dos/console.h"
#include "dos/program.h"
#include "host/environment_lookup.h"
#include "host/host_config.h"

namespace {

ShortString<255> Summary;

// In the run's own order, each step begun where a fault of the step before
// would have stopped it: the argument, the home, the log's probe and
// qx.cnf (a run checks all of them before it stops); today's date; the
// log's records and days; the bulletins' names; their directory and files.
void CheckInRunOrder(std::string_view bulletinName) {
  if (!bulletinName.empty() && bulletinName[0] == '-')
    AddFinding(Severity::Warning, "hourplot takes no options; this writes a bulletin named \1", bulletinName);
  BoardFile log;
  BoardFile config;
  bool logReadable = false;
  if (CheckHome()) {
    log.name.Assign(BasePath.View());
    log.name.Append("tmlogger.xbs");
    logReadable = CheckBoardFile(log, ": the board writes it as it logs; is QXPATH the board's home directory?");
    ConfigText configName;
    MakeConfigFileName(configName);
    config.name.Assign(configName.View());
    if (CheckBoardFile(config, ": the board's configuration belongs in its home directory"))
      (void)CheckConfig(configName.View());
  }
  StartRunStep();
  SystemDate today;
  const bool todayKnown = CheckToday(today);
  StartRunStep();
  if (logReadable) CheckLog(BasePath.View(), log.entry.kind == HostEntryKind::File, log.entry.size, todayKnown, today);
  StartRunStep();
  CheckBulletins(bulletinName, log, config);
}

// The monitoring plugin's conventions: these check nothing. The run
// itself keeps its rule of no options.
bool AnswerOption(std::string_view option) {
  if (option == "-V" || option == "--version") {
    PrintLine("hourplot-check 2.2");
    return true;
  }
  if (option == "-h" || option == "--help") {
    PrintLine("Usage: hourplot-check [BULLETIN]");
    PrintLine("Looks at the board in QXPATH as a run of hourplot BULLETIN would, changes");
    PrintLine("nothing, and tells what the run would find: the first line says it, a line");
    PrintLine("for each finding follows. Exit 0: a run would chart a full window; 1: it would,");
    PrintLine("with a warning; 2: it would fail; 3: the checker could not tell.");
    PrintLine("-h, --help: this text; -V, --version: the version.");
    return true;
  }
  return false;
}

}  // namespace

std::uint8_t CheckBoard(int argumentCount, char** arguments) {
  StartProgram(argumentCount, arguments, ReadOnlyDenyNone);
  const std::string_view bulletinName = CommandWordCount() >= 1 ? CommandWord(1) : std::string_view{};
  if (AnswerOption(bulletinName)) return 0;
  CheckInRunOrder(bulletinName);

  Summary.Assign("a run would chart ");
  Summary.Append(DecimalText(DaysInWindow).View());
  Summary.Append(" days, the newest charted day ");
  Summary.Append(DateText(NewestCharted.year, NewestCharted.month, NewestCharted.day).View());
  if (!bulletinName.empty()) {
    Summary.Append(", into ");
    Summary.Append(HostConfig.DefaultFilePath.View());
    Summary.Append(bulletinName);
  }
  return PrintFindings(Summary.View());
}
