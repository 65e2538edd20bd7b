// The programs as a sysop runs them: console bytes, exit codes, files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/board.h"
#include "tests/expected.h"

namespace {

struct Program {
  const char* name;
  std::string binary;
  const std::string& banner;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program Hourplot{"hourplot", HOURPLOT_BINARY, HourplotBanner};
const Program Hourplot21{"hourplot21", HOURPLOT21_BINARY, Hourplot21Banner};

const std::string Failed = "\r\n error in process, exit with error level = 1 \r\n\r\n";
const std::string Finished = "\r\n finished OK , exit with error level = 0 \r\n\r\n";

class ProgramTest : public testing::TestWithParam<Program> {
 protected:
  RunResult Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const RunOptions& options = {}) {
    return board.Run(GetParam().binary, arguments, environment, options);
  }
  RunResult RunStandard(const std::vector<std::string>& arguments = {"bull1"}) {
    return Run(arguments, board.StandardEnvironment());
  }
  const std::string& Banner() { return GetParam().banner; }
  Board board;
};

TEST_P(ProgramTest, GoodRunWritesBothBulletins) {
  board.MakeStandard();
  RunResult run = RunStandard();
  EXPECT_EQ(run.out, Banner() + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n" + Finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(board.List("files"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  EXPECT_EQ(board.Read("files/bull1"), ExpectedPlainBulletin(GetParam().binary == Hourplot21.binary));
  EXPECT_EQ(board.Read("files/bull1.cbs"), ExpectedColorBulletin());
}

TEST_P(ProgramTest, NoArgumentStillRunsEveryCheck) {
  board.MakeStandard();
  board.Write("bbs/qx.cnf", "SM=C:\\MSG\r\n");
  RunResult run = Run({}, board.StandardEnvironment());
  EXPECT_EQ(run.out, Banner() +
                         " error -- bulletin number must be on command line \r\n"
                         " lan path not found in qx.cnf \r\n lan pid number not found in qx.cnf\r\n"
                         " Default file path not found \r\n" +
                         Failed);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(board.List("files").empty());
}

TEST_P(ProgramTest, SecondArgumentIsIgnoredAndCaseKept) {
  board.MakeStandard();
  RunResult run = RunStandard({"Bull.TXT", "other"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.List("files"), (std::vector<std::string>{"Bull.TXT", "Bull.TXT.cbs"}));
}

TEST_P(ProgramTest, ArgumentsAreWordsOfTheCommandTail) {
  board.MakeStandard();
  // An empty argument is no word; one holding a blank is two.
  RunResult run = RunStandard({"", "a b"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.List("files"), (std::vector<std::string>{"a", "a.cbs"}));
}

TEST_P(ProgramTest, QxpathNotSet) {
  board.MakeStandard();
  RunResult run = Run({"bull1"}, {"HOURPLOT_DRIVE_C=" + board.Root(), "PATH=/bin"});
  EXPECT_EQ(run.out,
            Banner() + "  error tmlogger.xbs not found \r\n error -- qxpath not found in envirment \r\n" + Failed);
  EXPECT_EQ(run.exitCode, 1);
}

TEST_P(ProgramTest, TimeLogMissingAndConfigurationChecked) {
  board.MakeStandard();
  ASSERT_EQ(unlink(board.Path("bbs/tmlogger.xbs").c_str()), 0);
  RunResult run = RunStandard();
  EXPECT_EQ(run.out, Banner() + "  error C:\\BBS\\tmlogger.xbs not found \r\n" + Failed);
  EXPECT_EQ(run.exitCode, 1);
}

TEST_P(ProgramTest, DirectoryNamedLikeTheTimeLogIsNoLog) {
  board.MakeStandard();
  ASSERT_EQ(unlink(board.Path("bbs/tmlogger.xbs").c_str()), 0);
  board.MakeDirectory("bbs/tmlogger.xbs");
  RunResult run = RunStandard();
  EXPECT_EQ(run.out, Banner() + "  error C:\\BBS\\tmlogger.xbs not found \r\n" + Failed);
  EXPECT_EQ(run.exitCode, 1);
}

TEST_P(ProgramTest, ConfigurationIncomplete) {
  board.MakeStandard();
  board.Write("bbs/qx.cnf", "DD=C:\\FILES\r\nLR=\r\nLN=x\r\n");
  RunResult run = RunStandard();
  EXPECT_EQ(run.out, Banner() +
                         " LR= indicates no lan present \r\n invalid node number found \r\n"
                         " lan pid number not found in qx.cnf\r\n Sysop message path not found \r\n" +
                         Failed);
  EXPECT_EQ(run.exitCode, 1);
}

TEST_P(ProgramTest, ConfigurationMissing) {
  board.MakeStandard();
  ASSERT_EQ(unlink(board.Path("bbs/qx.cnf").c_str()), 0);
  RunResult run = RunStandard();
  EXPECT_EQ(run.out, Banner() + "error -- C:\\BBS\\qx.cnf not found \r\n" + Failed);
  EXPECT_EQ(run.exitCode, 1);
}

TEST_P(ProgramTest, UnmappedDriveIsNotFound) {
  board.MakeStandard();
  RunResult run = Run({"bull1"}, {"HOURPLOT_DRIVE_C=" + board.Root(), "HOURPLOT_DRIVE_E=", "QXPATH=d:\\bbs"});
  EXPECT_EQ(run.out,
            Banner() + "  error D:\\BBS\\tmlogger.xbs not found \r\nerror -- D:\\BBS\\qx.cnf not found \r\n" + Failed);
  run = Run({"bull1"}, {"HOURPLOT_DRIVE_E=", "QXPATH=E:\\BBS"});
  EXPECT_EQ(run.out,
            Banner() + "  error E:\\BBS\\tmlogger.xbs not found \r\nerror -- E:\\BBS\\qx.cnf not found \r\n" + Failed);
}

TEST_P(ProgramTest, HomeWithoutDriveIsRelativeToTheWorkingDirectory) {
  board.MakeStandard();
  board.Write("bbs/qx.cnf", "SM=X\r\nDD=FILES\r\nLN=\r\n");
  RunResult run = Run({"b"}, {"QXPATH=bbs"});
  EXPECT_EQ(run.out,
            Banner() + " LN= shows no lan present \r\n 13 days found.\r\n output is to FILES\\b\r\n" + Finished);
  EXPECT_TRUE(board.Exists("files/b"));
}

TEST_P(ProgramTest, NoDayInTheWindowTouchesNoFile) {
  board.MakeStandard(RecentLog().substr(725) + LogRecordBytes(PackedDaysAgo(0), 9));
  std::string log;
  for (int i = 0; i < 14; ++i) log += LogRecordBytes(i % 2 == 0 ? PackedDaysAgo(0) : PackedDaysAgo(14 + i), 7);
  board.Write("bbs/tmlogger.xbs", log);
  board.Write("files/bull1", "last night's bulletin");
  RunResult run = RunStandard();
  EXPECT_EQ(run.out, Banner() + " 0 days found.\r\n error -- to few days on file \r\n" + Failed);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(board.List("files"), std::vector<std::string>{"bull1"});
  EXPECT_EQ(board.Read("files/bull1"), "last night's bulletin");
}

TEST_P(ProgramTest, ShortTimeLogStopsBeforeTheDaysFoundLine) {
  board.MakeStandard(RecentLog().substr(0, 13 * 725));
  RunResult run = RunStandard();
  EXPECT_EQ(run.out, Banner() + "Runtime error 100 at ReadLogRecord(read).\r\n");
  EXPECT_EQ(run.exitCode, 100);
  board.Write("bbs/tmlogger.xbs", RecentLog().substr(0, 14 * 725 - 1));
  run = RunStandard();
  EXPECT_EQ(run.out, Banner() + "Runtime error 100 at ReadLogRecord(read).\r\n");
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_TRUE(board.List("files").empty());
}

TEST_P(ProgramTest, LongerLogIsReadToRecordThirteenOnly) {
  board.MakeStandard(RecentLog() + LogRecordBytes(PackedDaysAgo(1), 200) + "tail");
  RunResult run = RunStandard();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.Read("files/bull1"), ExpectedPlainBulletin(false));
}

TEST_P(ProgramTest, ExistingBulletinInOtherCaseIsReplacedWithItsMode) {
  board.MakeStandard();
  board.Write("files/BULL1", "old");
  board.Write("files/Bull1.CBS", "old colour");
  ASSERT_EQ(chmod(board.Path("files/BULL1").c_str(), 0640), 0);
  RunResult run = RunStandard();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.List("files"), (std::vector<std::string>{"BULL1", "Bull1.CBS"}));
  EXPECT_EQ(board.Read("files/BULL1"), ExpectedPlainBulletin(false));
  EXPECT_EQ(board.Read("files/Bull1.CBS"), ExpectedColorBulletin());
  struct stat info {};
  ASSERT_EQ(stat(board.Path("files/BULL1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
}

TEST_P(ProgramTest, MissingBulletinDirectoryIsPathNotFound) {
  board.MakeStandard();
  board.Write("bbs/qx.cnf", "SM=C:\\BBS\\MSG\r\nDD=C:\\NOWHERE\r\nLN=1\r\nLR=C:\\LAN\r\n");
  RunResult run = RunStandard();
  EXPECT_EQ(
      run.out,
      Banner() + " 13 days found.\r\n output is to C:\\NOWHERE\\bull1\r\nRuntime error 003 at RunChart(create).\r\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_FALSE(board.Exists("nowhere"));
}

TEST_P(ProgramTest, DirectoryInPlaceOfTheBulletinIsAccessDenied) {
  board.MakeStandard();
  board.MakeDirectory("files/bull1");
  RunResult run = RunStandard();
  EXPECT_EQ(
      run.out,
      Banner() + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\nRuntime error 005 at RunChart(create).\r\n");
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(board.List("files"), std::vector<std::string>{"bull1"});
}

TEST_P(ProgramTest, OverLongBulletinPathCreatesNothing) {
  board.MakeStandard();
  std::string name(66, 'b');  // C:\FILES\ and 66 letters: 75, but the .cbs name has 79 + 1
  RunResult run = RunStandard({name + "x"});
  EXPECT_EQ(run.out, Banner() + " 13 days found.\r\n output is to C:\\FILES\\" + name +
                         "x\r\nRuntime error 003 at RunChart(create).\r\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(board.List("files").empty());
  run = RunStandard({name});
  EXPECT_EQ(run.exitCode, 0);
  std::string cut(100, 'c');
  run = RunStandard({cut});
  EXPECT_EQ(run.out, Banner() + " 13 days found.\r\n output is to C:\\FILES\\" + cut.substr(0, 71) +
                         "\r\nRuntime error 003 at RunChart(create).\r\n");
  EXPECT_EQ(board.List("files").size(), 2U);
}

TEST_P(ProgramTest, FullDiskKeepsLastNightsBulletins) {
  board.MakeStandard();
  ASSERT_EQ(RunStandard().exitCode, 0);
  std::string plain = board.Read("files/bull1");
  std::string color = board.Read("files/bull1.cbs");
  board.Write("bbs/tmlogger.xbs", RecentLog(1));  // a different chart
  for (long limit : {1000L, 4096L, static_cast<long>(plain.size()) + 1}) {
    RunResult run = Run({"bull1"}, board.StandardEnvironment(), {limit, {}});
    EXPECT_EQ(run.exitCode, 101) << "limit " << limit;
    EXPECT_NE(run.out.find("Runtime error 101 at "), std::string::npos) << run.out;
    EXPECT_EQ(board.List("files"), (std::vector<std::string>{"bull1", "bull1.cbs"})) << "limit " << limit;
    EXPECT_EQ(board.Read("files/bull1.cbs"), color);
    if (limit <= 4096) {
      EXPECT_EQ(board.Read("files/bull1"), plain);
    } else {
      EXPECT_NE(board.Read("files/bull1"), plain);  // in place before the colour one is begun
    }
  }
}

TEST_P(ProgramTest, ClosedStandardOutputReportsOnStandardError) {
  board.MakeStandard();
  RunResult run = board.Run("/bin/sh", {"-c", "exec \"$0\" bull1 >&-", GetParam().binary}, board.StandardEnvironment());
  EXPECT_EQ(run.err, "Runtime error 006 at console output.\r\n");
  EXPECT_EQ(run.exitCode, 6);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ProgramTest, testing::Values(Hourplot, Hourplot21),
                         [](const auto& test) { return std::string(test.param.name); });

// The bars themselves differ between the two plain bulletins.
TEST(PlainGlyphs, FullUsageDrawsEachDeliverablesBars) {
  Board board;
  board.MakeStandard(RecentLog(1));  // an average of 1 per slot: every bar at 100 %
  std::string row16 = "       0% ";
  ASSERT_EQ(board.Run(HOURPLOT_BINARY, {"a"}, board.StandardEnvironment()).exitCode, 0);
  std::string ascii = board.Read("files/a");
  EXPECT_NE(ascii.find("\r\n" + row16 + Repeat("*#########", 6) + std::string(8, ' ') + "\r\n"), std::string::npos);
  ASSERT_EQ(board.Run(HOURPLOT21_BINARY, {"a"}, board.StandardEnvironment()).exitCode, 0);
  std::string block = board.Read("files/a");
  EXPECT_NE(block.find("\r\n" + row16 + Repeat("\xBA" + std::string(9, '\xDB'), 6) + std::string(8, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_EQ(board.Read("files/a.cbs").size(), ExpectedColorBulletin().size());
}

}  // namespace
