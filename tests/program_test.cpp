// The programs as a sysop runs them: console bytes, exit codes, files. Every
// run sees TestToday through libfaketime; bulletins are compared with the
// golden files of the end-to-end cases.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "tests/board.h"

namespace {

struct Program {
  const char* name;
  std::string binary;
  const std::string& banner;
  const char* plainKind;  // the golden plain bulletin's suffix
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program Hourplot{"hourplot", HOURPLOT_BINARY, HourplotBanner, "ascii"};
const Program Hourplot21{"hourplot21", HOURPLOT21_BINARY, Hourplot21Banner, "block"};

const std::string Failed = "\r\n error in process, exit with error level = 1 \r\n\r\n";
const std::string Finished = "\r\n finished OK , exit with error level = 0 \r\n\r\n";

// Every file under a board directory with its bytes, to show a run left it alone.
std::map<std::string, std::string> Snapshot(const Board& board, const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& name : board.List(directory)) files[name] = board.Read(directory + "/" + name);
  return files;
}

// "$ROOT" in an environment entry stands for the board's root.
std::vector<std::string> Environment(const Board& board, std::vector<std::string> entries) {
  for (auto& entry : entries)
    if (auto at = entry.find("$ROOT"); at != std::string::npos) entry.replace(at, 5, board.Root());
  return entries;
}

const std::vector<std::string> Standard{"HOURPLOT_DRIVE_C=$ROOT", "QXPATH=C:\\BBS"};

class ProgramTest : public testing::TestWithParam<Program> {
 protected:
  Outcome Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
              const RunOptions& options = {}) {
    return board.Run(GetParam().binary, arguments, environment, options);
  }
  Outcome RunStandard(const std::vector<std::string>& arguments = {"bull1"}) {
    return Run(arguments, board.StandardEnvironment());
  }
  const std::string& Banner() { return GetParam().banner; }
  std::string PlainGolden(const std::string& chart) { return Golden(chart + "." + GetParam().plainKind); }
  Board board;
};

TEST_P(ProgramTest, GoodRunWritesBothBulletins) {
  board.MakeStandard();
  Outcome run = RunStandard();
  EXPECT_EQ(run.out, Banner() + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n" + Finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  EXPECT_EQ(board.Read("FILES/bull1"), PlainGolden("empty"));
  EXPECT_EQ(board.Read("FILES/bull1.cbs"), Golden("empty.cbs"));
}

// An average of 1 per slot: every bar at exactly 100 %, in each deliverable's glyphs.
TEST_P(ProgramTest, FullUsageDrawsTheDeliverablesBars) {
  board.MakeStandard(RecentLog(1));
  ASSERT_EQ(RunStandard().exitCode, 0);
  EXPECT_EQ(board.Read("FILES/bull1"), PlainGolden("full"));
  EXPECT_EQ(board.Read("FILES/bull1.cbs"), Golden("full.cbs"));
}

TEST_P(ProgramTest, SecondArgumentIsIgnoredAndCaseKept) {
  board.MakeStandard();
  Outcome run = RunStandard({"Bull.TXT", "other"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"Bull.TXT", "Bull.TXT.cbs"}));
}

TEST_P(ProgramTest, ArgumentsAreWordsOfTheCommandTail) {
  board.MakeStandard();
  // An empty argument is no word; one holding a blank is two.
  Outcome run = RunStandard({"", "a b"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"a", "a.cbs"}));
}

TEST_P(ProgramTest, HomeWithoutDriveIsRelativeToTheWorkingDirectory) {
  board.MakeStandard();
  board.Write("BBS/QX.CNF", "SM=X\r\nDD=FILES\r\nLN=\r\n");
  Outcome run = Run({"b"}, {"QXPATH=bbs"});
  EXPECT_EQ(run.out,
            Banner() + " LN= shows no lan present \r\n 13 days found.\r\n output is to FILES\\b\r\n" + Finished);
  EXPECT_TRUE(board.Exists("FILES/b"));
}

TEST_P(ProgramTest, LongerLogIsReadToRecordThirteenOnly) {
  board.MakeStandard(RecentLog() + LogRecordBytes(PackedDaysAgo(1), 200) + "tail");
  Outcome run = RunStandard();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.Read("FILES/bull1"), PlainGolden("empty"));
}

TEST_P(ProgramTest, ExistingBulletinInOtherCaseIsReplacedWithItsMode) {
  board.MakeStandard();
  board.Write("FILES/BULL1", "old");
  board.Write("FILES/Bull1.CBS", "old colour");
  ASSERT_EQ(chmod(board.Path("FILES/BULL1").c_str(), 0640), 0);
  Outcome run = RunStandard();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"BULL1", "Bull1.CBS"}));
  EXPECT_EQ(board.Read("FILES/BULL1"), PlainGolden("empty"));
  EXPECT_EQ(board.Read("FILES/Bull1.CBS"), Golden("empty.cbs"));
  struct stat info {};
  ASSERT_EQ(stat(board.Path("FILES/BULL1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
}

TEST_P(ProgramTest, BulletinPathAtTheNameLimit) {
  board.MakeStandard();
  std::string name(66, 'b');  // C:\FILES\ and 66 letters: 75, and 79 with .cbs
  Outcome run = RunStandard({name});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{name, name + ".cbs"}));
  // A path past 80 characters is announced cut, and nothing is written under the cut name.
  std::string cut(100, 'c');
  run = RunStandard({cut});
  EXPECT_EQ(run.out, Banner() + " 13 days found.\r\n output is to C:\\FILES\\" + cut.substr(0, 71) +
                         "\r\nRuntime error 003 at RunChart(create).\r\n");
  EXPECT_EQ(board.List("FILES").size(), 2U);
}

TEST_P(ProgramTest, FullDiskKeepsLastNightsBulletins) {
  board.MakeStandard();
  ASSERT_EQ(RunStandard().exitCode, 0);
  std::string plain = board.Read("FILES/bull1");
  std::string color = board.Read("FILES/bull1.cbs");
  board.Write("BBS/TMLOGGER.XBS", RecentLog(1));  // a different chart
  for (long limit : {1000L, 4096L, static_cast<long>(plain.size()) + 1}) {
    Outcome run = Run({"bull1"}, board.StandardEnvironment(), {limit, {}});
    EXPECT_EQ(run.exitCode, 101) << "limit " << limit;
    EXPECT_NE(run.out.find("Runtime error 101 at "), std::string::npos) << run.out;
    EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"})) << "limit " << limit;
    EXPECT_EQ(board.Read("FILES/bull1.cbs"), color);
    if (limit <= 4096) {
      EXPECT_EQ(board.Read("FILES/bull1"), plain);
    } else {
      EXPECT_EQ(board.Read("FILES/bull1"), PlainGolden("full"));  // in place before the colour one is begun
    }
  }
}

TEST_P(ProgramTest, ClosedStandardOutputReportsOnStandardError) {
  board.MakeStandard();
  // No libfaketime here: it would take the free descriptor 1 for its shared
  // memory. The run stops at its first console line, long before the date.
  RunOptions options;
  options.today.clear();
  options.closedStandardOutput = true;
  Outcome run = board.Run(GetParam().binary, {"bull1"}, board.StandardEnvironment(), options);
  EXPECT_EQ(run.err, "Runtime error 006 at console output.\r\n");
  EXPECT_EQ(run.exitCode, 6);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ProgramTest, testing::Values(Hourplot, Hourplot21),
                         [](const auto& test) { return std::string(test.param.name); });

// A run that stops before the bulletins: its console lines, exit code 1 or
// the error's number, and the bulletin directory as it was.
struct StoppedRun {
  const char* name;
  std::function<void(Board&)> prepare;  // on the usual board
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::string lines;  // between the banner and the outcome line, or the last line
  int exitCode;
};

void PrintTo(const StoppedRun& run, std::ostream* out) { *out << run.name; }

void Remove(Board& board, const char* relative) { ASSERT_EQ(unlink(board.Path(relative).c_str()), 0); }

const StoppedRun SetupFailures[] = {
    {"NoArgumentStillRunsEveryCheck",
     [](Board& b) { b.Write("BBS/QX.CNF", "SM=C:\\MSG\r\n"); },
     {},
     Standard,
     " error -- bulletin number must be on command line \r\n lan path not found in qx.cnf \r\n"
     " lan pid number not found in qx.cnf\r\n Default file path not found \r\n",
     1},
    {"QxpathNotSet",
     [](Board&) {},
     {"bull1"},
     {"HOURPLOT_DRIVE_C=$ROOT", "PATH=/bin"},
     "  error tmlogger.xbs not found \r\n error -- qxpath not found in envirment \r\n",
     1},
    {"TimeLogMissing",
     [](Board& b) { Remove(b, "BBS/TMLOGGER.XBS"); },
     {"bull1"},
     Standard,
     "  error C:\\BBS\\tmlogger.xbs not found \r\n",
     1},
    {"DirectoryNamedLikeTheTimeLog",
     [](Board& b) {
       Remove(b, "BBS/TMLOGGER.XBS");
       b.MakeDirectory("BBS/TMLOGGER.XBS");
     },
     {"bull1"},
     Standard,
     "  error C:\\BBS\\tmlogger.xbs not found \r\n",
     1},
    {"ConfigurationIncomplete",
     [](Board& b) { b.Write("BBS/QX.CNF", "DD=C:\\FILES\r\nLR=\r\nLN=x\r\n"); },
     {"bull1"},
     Standard,
     " LR= indicates no lan present \r\n invalid node number found \r\n lan pid number not found in qx.cnf\r\n"
     " Sysop message path not found \r\n",
     1},
    {"ConfigurationMissing",
     [](Board& b) { Remove(b, "BBS/QX.CNF"); },
     {"bull1"},
     Standard,
     "error -- C:\\BBS\\qx.cnf not found \r\n",
     1},
    {"DriveWithoutItsVariable",
     [](Board&) {},
     {"bull1"},
     {"HOURPLOT_DRIVE_C=$ROOT", "QXPATH=d:\\bbs"},
     "  error D:\\BBS\\tmlogger.xbs not found \r\nerror -- D:\\BBS\\qx.cnf not found \r\n",
     1},
    {"DriveMappedToNothing",
     [](Board&) {},
     {"bull1"},
     {"HOURPLOT_DRIVE_E=", "QXPATH=E:\\BBS"},
     "  error E:\\BBS\\tmlogger.xbs not found \r\nerror -- E:\\BBS\\qx.cnf not found \r\n",
     1},
    {"NoDayInTheWindow",
     [](Board& b) {
       std::string log;
       for (int i = 0; i < 14; ++i) log += LogRecordBytes(i % 2 == 0 ? PackedDaysAgo(0) : PackedDaysAgo(14 + i), 7);
       b.Write("BBS/TMLOGGER.XBS", log);
       b.Write("FILES/bull1", "last night's bulletin");
       b.Write("FILES/bull1.cbs", "last night's colour bulletin");
     },
     {"bull1"},
     Standard,
     " 0 days found.\r\n error -- to few days on file \r\n",
     1},
};

const StoppedRun RunTimeErrors[] = {
    {"MissingBulletinDirectoryIsPathNotFound",
     [](Board& b) { b.Write("BBS/QX.CNF", "SM=C:\\BBS\\MSG\r\nDD=C:\\NOWHERE\r\nLN=1\r\nLR=C:\\LAN\r\n"); },
     {"bull1"},
     Standard,
     " 13 days found.\r\n output is to C:\\NOWHERE\\bull1\r\nRuntime error 003 at RunChart(create).\r\n",
     3},
    {"DirectoryInPlaceOfTheBulletinIsAccessDenied",
     [](Board& b) { b.MakeDirectory("FILES/bull1"); },
     {"bull1"},
     Standard,
     " 13 days found.\r\n output is to C:\\FILES\\bull1\r\nRuntime error 005 at RunChart(create).\r\n",
     5},
    {"ColourBulletinNameTooLong",
     [](Board&) {},
     {std::string(66, 'b') + "x"},
     Standard,
     " 13 days found.\r\n output is to C:\\FILES\\" + std::string(66, 'b') +
         "x\r\nRuntime error 003 at RunChart(create).\r\n",
     3},
    {"LogOneRecordShort",
     [](Board& b) { b.Write("BBS/TMLOGGER.XBS", RecentLog().substr(0, 13 * 725)); },
     {"bull1"},
     Standard,
     "Runtime error 100 at ReadLogRecord(read).\r\n",
     100},
    {"LogOneByteShort",
     [](Board& b) { b.Write("BBS/TMLOGGER.XBS", RecentLog().substr(0, 14 * 725 - 1)); },
     {"bull1"},
     Standard,
     "Runtime error 100 at ReadLogRecord(read).\r\n",
     100},
};

class StoppedRunTest : public testing::TestWithParam<std::tuple<Program, StoppedRun>> {};

TEST_P(StoppedRunTest, PrintsItsLinesAndTouchesNoBulletin) {
  const auto& [program, stopped] = GetParam();
  Board board;
  board.MakeStandard();
  stopped.prepare(board);
  auto files = Snapshot(board, "FILES");
  Outcome run = board.Run(program.binary, stopped.arguments, Environment(board, stopped.environment));
  EXPECT_EQ(run.out, program.banner + stopped.lines + (stopped.exitCode == 1 ? Failed : ""));
  EXPECT_EQ(run.exitCode, stopped.exitCode);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(board, "FILES"), files);
  EXPECT_FALSE(board.ExistsInAnyCase("nowhere"));
}

std::string StoppedRunName(const testing::TestParamInfo<std::tuple<Program, StoppedRun>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(SetupFailures, StoppedRunTest,
                         testing::Combine(testing::Values(Hourplot, Hourplot21), testing::ValuesIn(SetupFailures)),
                         StoppedRunName);
INSTANTIATE_TEST_SUITE_P(RunTimeErrors, StoppedRunTest,
                         testing::Combine(testing::Values(Hourplot, Hourplot21), testing::ValuesIn(RunTimeErrors)),
                         StoppedRunName);

}  // namespace
