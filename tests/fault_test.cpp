// Every I/O operation of a good run fails once, in turn, in a build of the
// program whose I/O layer can be told to fail its Nth operation.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "tests/board.h"

namespace {

struct Operation {
  int number;
  std::string name;
  bool inProbe;  // the probe turns any failure into "not found"
};

std::vector<Operation> TraceOperations(const std::string& trace) {
  std::vector<Operation> operations;
  std::istringstream lines(trace);
  std::string io;
  int number = 0;
  std::string name;
  int probeLeft = 0;
  while (lines >> io >> number && std::getline(lines >> std::ws, name)) {
    if (io != "io") continue;
    bool inProbe = name == "find first" || probeLeft > 0;
    probeLeft = name == "find first" ? 2 : (probeLeft > 0 ? probeLeft - 1 : 0);
    operations.push_back({number, name, inProbe});
  }
  return operations;
}

// The host errors tried on each kind of operation, and the DOS numbers
// they must be reported as.
std::vector<std::pair<int, int>> FaultsFor(const std::string& name) {
  if (name.rfind("open", 0) == 0) return {{ENOENT, 2}, {EACCES, 5}};
  if (name == "create text file") return {{EACCES, 5}, {ENOSPC, 101}};
  if (name == "seek record file" || name.rfind("read", 0) == 0) return {{EIO, 100}, {EACCES, 5}};
  if (name == "rename text file") return {{EACCES, 5}, {ENOSPC, 101}};
  if (name == "set file mode") return {{EPERM, 5}};
  if (name.rfind("close", 0) == 0) return {{EIO, 101}, {EBADF, 6}};
  if (name == "find first") return {{ENOENT, 0}, {EACCES, 0}};
  return {{ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101}};  // console, writes, syncs
}

std::string Report(int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return std::string("Runtime error ") + digits + " at ";
}

TEST(FaultInjection, EveryOperationFailsCleanly) {
  // What the run must leave: last night's bulletins, or exactly the new ones.
  Board fresh;
  fresh.MakeStandard(RecentLog(1));
  ASSERT_EQ(fresh.Run(HOURPLOT_BINARY, {"bull1"}, fresh.StandardEnvironment()).exitCode, 0);
  const std::string newPlain = fresh.Read("FILES/bull1");
  const std::string newColor = fresh.Read("FILES/bull1.cbs");

  Board board;
  board.MakeStandard();
  ASSERT_EQ(board.Run(HOURPLOT_BINARY, {"bull1"}, board.StandardEnvironment()).exitCode, 0);
  const std::string oldPlain = board.Read("FILES/bull1");
  const std::string oldColor = board.Read("FILES/bull1.cbs");
  ASSERT_NE(oldPlain, newPlain);
  board.Write("BBS/TMLOGGER.XBS", RecentLog(1));

  auto environment = board.StandardEnvironment();
  environment.push_back("HOURPLOT_SYNC_RENAMED=1");  // the syncs after the renames too, as on vfat
  auto traced = environment;
  traced.push_back("HOURPLOT_FAULT_TRACE=1");
  Outcome clean = board.Run(HOURPLOT_FAULTS_BINARY, {"bull1"}, traced);
  ASSERT_EQ(clean.exitCode, 0) << clean.out;
  const std::vector<Operation> operations = TraceOperations(clean.err);
  ASSERT_GT(operations.size(), 80U);  // 14 times open, seek, read, close of the log alone is 56
  std::map<std::string, int> kinds;
  for (const auto& operation : operations) ++kinds[operation.name];
  EXPECT_EQ(kinds["read record file"], 14);
  EXPECT_EQ(kinds["rename text file"], 2);
  EXPECT_EQ(kinds["sync directory"], 1);     // one sync makes both renames last
  EXPECT_EQ(kinds["sync renamed file"], 2);  // on vfat, only that makes a moved file's place last

  int failuresTried = 0;
  for (const auto& operation : operations) {
    for (auto [hostError, dosNumber] : FaultsFor(operation.name)) {
      // Put last night's bulletins back before each run.
      board.Write("FILES/bull1", oldPlain);
      board.Write("FILES/bull1.cbs", oldColor);
      auto faulty = environment;
      faulty.push_back("HOURPLOT_FAULT_AT=" + std::to_string(operation.number));
      faulty.push_back("HOURPLOT_FAULT_ERRNO=" + std::to_string(hostError));
      Outcome run = board.Run(HOURPLOT_FAULTS_BINARY, {"bull1"}, faulty);
      ++failuresTried;
      SCOPED_TRACE(testing::Message() << "operation " << operation.number << " (" << operation.name << "), errno "
                                      << hostError);
      if (operation.inProbe) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.out.find(" not found \r\n"), std::string::npos) << run.out;
      } else {
        EXPECT_EQ(run.exitCode, dosNumber);
        // The report is the last thing written, on standard error only
        // when standard output itself failed.
        const std::string& reportStream = operation.name == "console line" ? run.err : run.out;
        std::size_t at = reportStream.rfind(Report(dosNumber));
        ASSERT_NE(at, std::string::npos) << run.out << run.err;
        EXPECT_EQ(reportStream.find("\r\n", at), reportStream.size() - 2) << reportStream;
        if (operation.name == "console line") {
          EXPECT_EQ(run.out.find("Runtime error"), std::string::npos);
        }
      }
      EXPECT_EQ(board.List("FILES").size(), 2U) << "a temporary file was left behind";
      std::string plain = board.Read("FILES/bull1");
      std::string color = board.Read("FILES/bull1.cbs");
      EXPECT_TRUE(plain == oldPlain || plain == newPlain);
      EXPECT_TRUE(color == oldColor || color == newColor);
      if (color == newColor) {
        EXPECT_EQ(plain, newPlain);
      }
    }
  }
  std::printf("fault injection: %zu operations, %d failures tried\n", operations.size(), failuresTried);
}

}  // namespace
