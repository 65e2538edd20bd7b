#include "check/check_board.h"

#include "dos/command_tail.h"
#include "dos/program.h"
#include "check/board_check.h"
#include "host/environment_lookup.h"
#include "host/host_config.h"
#include "check/findings.h"
#include "check/check_log.h"

namespace {

ShortString<255> Summary;

// In the order a run meets them: the home, the log, qx.cnf, the
// bulletins; then the log's days, and today.
void CheckInRunOrder(std::string_view bulletinName) {
  SystemDate today;
  const bool todayKnown = CheckToday(today);
  if (CheckHome()) {
    ShortString<255> log(BasePath.View());
    log.Append("tmlogger.xbs");
    HostEntryFacts entry;
    const bool logReadable =
        CheckBoardFile(log.View(), ": the board writes it as it logs; is QXPATH the board's home directory?", entry);
    const bool sizeKnown = entry.kind == HostEntryKind::File;
    const std::uint32_t size = entry.size;

    ConfigText config;
    MakeConfigFileName(config);
    if (CheckBoardFile(config.View(), ": the board's configuration belongs in its home directory", entry))
      (void)CheckConfig(config.View());
    CheckBulletins(bulletinName);

    if (logReadable) CheckLog(BasePath.View(), sizeKnown, size, todayKnown, today);
  }
  if (todayKnown)
    AddFinding(Severity::Ok, "today is \1 as this system gives it",
               DateText(today.year, today.month, today.day).View());
}

}  // namespace

std::uint8_t CheckBoard(int argumentCount, char** arguments) {
  StartProgram(argumentCount, arguments, ReadOnlyDenyNone);
  const std::string_view bulletinName = ParamCount() >= 1 ? ParamStr(1) : std::string_view{};
  CheckInRunOrder(bulletinName);

  Summary.Assign("a run would chart ");
  Summary.Append(DecimalText(DaysInWindow).View());
  Summary.Append(" days, the newest ");
  Summary.Append(DateText(NewestDate.year, NewestDate.month, NewestDate.day).View());
  if (!bulletinName.empty()) {
    Summary.Append(", into ");
    Summary.Append(HostConfig.DefaultFilePath.View());
    Summary.Append(bulletinName);
  }
  return PrintFindings(Summary.View());
}
