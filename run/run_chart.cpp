#include "run/run_chart.h"

#include <csignal>
#include <string>

#include "chart/bulletin_file.h"
#include "chart/color_bulletin.h"
#include "chart/plain_bulletin.h"
#include "dos/command_tail.h"
#include "dos/console.h"
#include "dos/dos_error.h"
#include "dos/dos_file.h"
#include "dos/dos_name.h"
#include "dos/environment.h"
#include "dos/run_error.h"
#include "host/environment_lookup.h"
#include "host/file_probe.h"
#include "host/host_config.h"
#include "usage/aggregate.h"

bool RunOk = false;

namespace {

constexpr std::string_view LogFileName = "tmlogger.xbs";

}  // namespace

bool LogFilePresent() {
  std::string name(BasePath.View());
  name.append(LogFileName);
  bool present = FileExists(name);
  if (!present) PrintLine("  error " + name + " not found ");
  return present;
}

void RunChart() {
  bool haveArgument = ParamCount() >= 1;
  if (!haveArgument) PrintLine(" error -- bulletin number must be on command line ");
  LookupBasePath();
  bool logPresent = LogFilePresent();
  bool configured = ReadHostConfig();
  if (!(haveArgument && logPresent && configured)) {
    RunOk = false;
    return;
  }

  std::string fullPath(HostConfig.DefaultFilePath.View());
  fullPath.append(ParamStr(1).View());
  ShortString<80> bulletinPath(fullPath);

  AggregateUsage();
  PrintLine(" " + std::to_string(DaysFound) + " days found.");
  if (DaysFound == 0) {
    PrintLine(" error -- to few days on file ");
    RunOk = false;
    return;
  }

  PrintLine(" output is to " + std::string(bulletinPath.View()));
  // A cut name would be another file; never write under one.
  std::string colorPath = std::string(bulletinPath.View()) + ".cbs";
  if (fullPath.size() > bulletinPath.Length() || colorPath.size() > MaxDosNameLength)
    StopWithRunError(PathNotFound, "RunChart(create)");

  CheckIo(CreateTextOutput(BulletinFile, bulletinPath.View()), "RunChart(create)");
  WritePlainBulletin();
  CheckIo(FlushTextOutput(BulletinFile), "RunChart(flush)");
  CheckIo(CloseTextOutput(BulletinFile), "RunChart(close)");

  CheckIo(CreateTextOutput(BulletinFile, colorPath), "RunChart(create)");
  WriteColorBulletin();
  CheckIo(FlushTextOutput(BulletinFile), "RunChart(flush)");
  CheckIo(CloseTextOutput(BulletinFile), "RunChart(close)");
  RunOk = true;
}

int RunProgram(const Deliverable& deliverable, int argumentCount, char** arguments, char** environment) {
  SetRecordFileMode(ReadWriteDenyNone);
  // A closed pipe must be a failed write with its report, not a silent death;
  // so must a file-size limit.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  LoadEnvironmentBlock(environment);
  SetCommandTail(argumentCount, arguments);
  PlainGlyphs = deliverable.plainGlyphs;

  PrintLine("");
  for (int line = 0; line < deliverable.bannerLineCount; ++line) PrintLine(deliverable.bannerLines[line]);
  PrintLine("");
  RunChart();
  PrintLine("");
  if (RunOk) {
    PrintLine(" finished OK , exit with error level = 0 ");
    PrintLine("");
    return 0;
  }
  PrintLine(" error in process, exit with error level = 1 ");
  PrintLine("");
  return 1;
}
