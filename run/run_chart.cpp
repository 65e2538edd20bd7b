/*
 * Takes one run from its set-up checks to two bulletins drawn from the same counts: the plain one
 * at the configured directory plus the name on the command line, the colour one beside it with
 * .cbs added. RunProgram starts the program, sets the plain glyphs and prints the banner before
 * RunChart does the work. RunChart reports back through RunOk, which RunProgram turns into exit
 * code 0 or 1. Both bulletins go through the one BulletinFile, so the first is closed before the
 * second is created.
 */
#include "run/run_chart.h"

#include "chart/bulletin_file.h"
#include "chart/color_bulletin.h"
#include "chart/plain_bulletin.h"
#include "dos/command_tail.h"
#include "dos/console.h"
#include "dos/dos_name.h"
#include "dos/program.h"
#include "dos/record_file.h"
#include "dos/run_error.h"
#include "host/environment_lookup.h"
#include "host/file_probe.h"
#include "host/host_config.h"
#include "usage/aggregate.h"

bool RunOk = false;

namespace {
constexpr std::string_view LogFileName = "tmlogger.xbs";
}

bool LogFilePresent() {
  ShortString<255> name(BasePath.View());
  name.Append(LogFileName);
  bool present = FileExists(name.View());
  if (!present) PrintLine("  error ", name.View(), " not found ");
  return present;
}

// LookupBasePath comes before the log and configuration checks, because both build their file
// names on BasePath. The checks all run even after one has failed, so a single run prints the
// problems of each.
void RunChart() {
  bool haveArgument = CommandWordCount() >= 1;
  if (!haveArgument) PrintLine(" error -- bulletin number must be on command line ");
  LookupBasePath();
  bool logPresent = LogFilePresent();
  bool configured = ReadHostConfig();
  if (!(haveArgument && logPresent && configured)) {
    RunOk = false;
    return;
  }

  const std::string_view argument = CommandWord(1);
  ShortString<80> bulletinPath(HostConfig.DefaultFilePath.View());
  bulletinPath.Append(argument);
  // A directory of 75 characters and an argument of 8 add up to 83, but bulletinPath keeps only
  // 80, so the path counts as cut.
  const bool pathCut = HostConfig.DefaultFilePath.Length() + argument.size() > bulletinPath.Length();

  AggregateUsage();
  ShortString<20> days(" ");
  AppendDecimal(days, DaysFound);
  PrintLine(days.View(), " days found.");
  // Returning here, before anything is created, leaves the bulletins of an earlier run as they
  // were.
  if (DaysFound == 0) {
    PrintLine(" error -- to few days on file ");
    RunOk = false;
    return;
  }

  PrintLine(" output is to ", bulletinPath.View());
  // A cut name would be another file; never write under one.
  ShortString<84> colorPath(bulletinPath.View());
  // The 84 characters of colorPath hold a full 80-character path plus this suffix.
  colorPath.Append(".cbs");
  if (pathCut || colorPath.Length() > MaxDosNameLength) StopWithRunError(PathNotFound, "RunChart(create)");
  // A bulletin named like the time log or qx.cnf (with DD= the home
  // directory, say) would put a chart where the board's own data was.
  ShortString<255> logName(BasePath.View());
  logName.Append(LogFileName);
  ConfigText configName;
  MakeConfigFileName(configName);
  for (const std::string_view output : {bulletinPath.View(), colorPath.View()})
    for (const std::string_view input : {logName.View(), configName.View()})
      CheckIo(CheckOutputIsNotInput(output, input), "RunChart(create)");
  // Both names are checked before the first create, so a bad colour name is met before the plain
  // bulletin is written.
  CheckIo(CheckTextOutputName(bulletinPath.View()), "RunChart(create)");
  CheckIo(CheckTextOutputName(colorPath.View()), "RunChart(create)");

  CheckIo(CreateTextOutput(BulletinFile, bulletinPath.View()), "RunChart(create)");
  WritePlainBulletin();
  CheckIo(FlushTextOutput(BulletinFile), "RunChart(flush)");
  CheckIo(CloseTextOutput(BulletinFile), "RunChart(close)");

  CheckIo(CreateTextOutput(BulletinFile, colorPath.View()), "RunChart(create)");
  WriteColorBulletin();
  CheckIo(FlushTextOutput(BulletinFile), "RunChart(flush)");
  CheckIo(CloseTextOutput(BulletinFile), "RunChart(close)");
  RunOk = true;
}

std::uint8_t RunProgram(const Deliverable& deliverable, int argumentCount, char** arguments) {
  StartProgram(argumentCount, arguments, ReadWriteDenyNone);
  PlainGlyphs = deliverable.plainGlyphs;

  PrintLine("");
  for (std::int16_t line = 0; line < deliverable.bannerLineCount; ++line) PrintLine(deliverable.bannerLines[line]);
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
