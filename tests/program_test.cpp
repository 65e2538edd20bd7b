// What of a whole run only the Linux host can show: a file-size limit, a
// closed standard output, a bulletin's permission bits (the checker's links
// and owners are check_host_test.cpp's). Every run's console bytes and
// bulletins are the end-to-end cases' (tests/e2e/cases/), which run on
// every host. Runs see TestToday through
// libfaketime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/board.h"

namespace {

struct Program {
  const char* name;
  std::string binary;
  const char* plainKind;  // the golden plain bulletin's suffix
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program Hourplot{"hourplot", HOURPLOT_BINARY, "ascii"};
const Program Hourplot21{"hourplot21", HOURPLOT21_BINARY, "block"};

class ProgramTest : public testing::TestWithParam<Program> {
 protected:
  Outcome Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
              const RunOptions& options = {}) {
    return board.Run(GetParam().binary, arguments, environment, options);
  }
  Outcome RunStandard(const std::vector<std::string>& arguments = {"bull1"}) {
    return Run(arguments, board.StandardEnvironment());
  }
  std::string PlainGolden(const std::string& chart) { return Golden(chart + "." + GetParam().plainKind); }
  Board board;
};

// The bytes of a replaced bulletin are the end-to-end cases' to check; its
// permission bits only a test on the host can see.
TEST_P(ProgramTest, ReplacedBulletinKeepsItsPermissionBits) {
  board.MakeStandard();
  board.Write("FILES/BULL1", "old");
  ASSERT_EQ(chmod(board.Path("FILES/BULL1").c_str(), 0640), 0);
  Outcome run = RunStandard();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_NE(board.Read("FILES/BULL1"), "old");
  struct stat info {};
  ASSERT_EQ(stat(board.Path("FILES/BULL1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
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

}  // namespace
