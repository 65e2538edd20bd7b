// The Linux host when a run is stopped (by a signal, or by an error at
// any step) and what it leaves for the next: last night's bulletins or
// tonight's, whole, and nothing beside them but what the next run removes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tests/linux_runs.h"

namespace {

// ---- Stop signals.

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The fault build stops itself before each operation of a good run in
// turn; the test sends a stop signal there and lets it go on.
TEST(StopSignals, AtEveryStepLeaveNoTemporaryFile) {
  Board board;
  MakeNight(board);
  const std::vector<std::string> operations = TraceOperations(board);
  ASSERT_GT(OperationNumber(operations, "rename text file", 2), 0);
  PutBackLastNight(board);
  for (std::size_t step = 1; step <= operations.size(); ++step) {
    const int stop = StopSignals[step % 4];
    SCOPED_TRACE(testing::Message() << "signal " << stop << " before operation " << step << " (" << operations[step - 1]
                                    << ")");
    Child child(Program(board, {StopAt(static_cast<int>(step))}, HOURPLOT_FAULTS_BINARY), board.Root());
    ASSERT_TRUE(child.WaitStopped());
    child.Signal(stop);
    child.Continue();
    Outcome run = child.Wait();
    EXPECT_EQ(run.signal, stop) << Describe(run);
    ExpectWholePair(board, LastNight(), Tonight());
    PutBackLastNight(board);
  }
}

// The shipped program, with the signal delivered by strace inside a
// system call of the replacement (the file's sync or mode).
TEST(StopSignals, ShippedProgramUnderStrace) {
  struct Case {
    const char* signal;
    int number;
    const char* injection;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM, "inject=fsync:signal=SIGTERM:when=1"},
                        {"SIGINT", SIGINT, "inject=fchmod:signal=SIGINT:when=2"},
                        {"SIGHUP", SIGHUP, "inject=fsync:signal=SIGHUP:when=3"},
                        {"SIGQUIT", SIGQUIT, "inject=write:signal=SIGQUIT:when=10"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.injection);
    Board board;
    MakeNight(board);
    Outcome run = RunToEnd(UnderStrace(Program(board), test.injection));
    EXPECT_EQ(run.signal, test.number) << Describe(run);
    ExpectWholePair(board, LastNight(), Tonight());
  }
}

TEST(StopSignals, HangupIgnoredFromTheStartStaysIgnored) {
  Board board;
  MakeNight(board);
  const int firstWrite = OperationNumber(TraceOperations(board), "write text file");
  PutBackLastNight(board);
  Launch launch = Program(board, {StopAt(firstWrite)}, HOURPLOT_FAULTS_BINARY);
  launch.ignoredSignals = {SIGHUP};
  Child child(launch, board.Root());
  ASSERT_TRUE(child.WaitStopped());
  child.Signal(SIGHUP);
  child.Continue();
  Outcome run = child.Wait();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.Read("FILES/bull1.cbs"), Tonight().color);
}

// Stopped by a signal after its directory moved: the handler removes the
// temporary file through the directory's handle, wherever it now is.
TEST(DirectoryLinks, AStopSignalAfterTheDirectoryMovedRemovesTheTemporaryFile) {
  Board board;
  board.MakeStandard(RecentLog(1));
  const int write = OperationNumber(TraceOperations(board), "write text file");
  ASSERT_GT(write, 0);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) Must(unlink(board.Path(name).c_str()), "unlink");
  Child child(Program(board, {"HOURPLOT_FAULT_STOP_AT=" + std::to_string(write)}, HOURPLOT_FAULTS_BINARY),
              ReachableScratch());
  ASSERT_TRUE(child.WaitStopped());
  Must(::rename(board.Path("FILES").c_str(), board.Path("moved").c_str()), "rename");
  child.Signal(SIGTERM);
  child.Continue();
  Outcome run = child.Wait();
  EXPECT_EQ(run.signal, SIGTERM) << Describe(run);
  EXPECT_EQ(board.List("moved"), std::vector<std::string>{});
}

// ---- What a killed run leaves, and the host's own names.

TEST(StaleTemporaryFile, TheNextRunRemovesWhatAKilledRunLeft) {
  Board board;
  board.MakeStandard(RecentLog(1));
  for (const char* when : {"1", "2"}) {  // killed at the plain bulletin's sync, then at the colour one's
    SCOPED_TRACE(testing::Message() << "killed at fsync " << when);
    Outcome killed =
        RunToEnd(UnderStrace(Program(board), std::string("inject=fsync:signal=SIGKILL:when=") + when, "/dev/null"));
    ASSERT_EQ(killed.signal, SIGKILL) << Describe(killed);
    ASSERT_GT(board.List("FILES").size(), std::string(when) == "1" ? 0U : 1U) << "nothing was left to remove";
    Outcome good = RunToEnd(Program(board));
    EXPECT_EQ(good.exitCode, 0) << Describe(good);
    EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  }
}

// A bulletin named as the host's own files is refused before anything is
// touched: it would be removed as a leftover, or taken for the lock.
TEST(ReservedNames, ABulletinOfTheHostsOwnNamesIsRefused) {
  for (const char* name : {".hourplot-new", ".hourplot.lock"}) {
    SCOPED_TRACE(name);
    Board board;
    board.MakeStandard(RecentLog(1));
    board.Write(std::string("FILES/") + name, "last night's\r\n");
    Launch launch = Program(board);
    launch.command[1] = name;
    Outcome run = RunToEnd(launch);
    EXPECT_EQ(run.exitCode, 5) << Describe(run);
    EXPECT_TRUE(EndsWith(run.out, "Runtime error 005 at RunChart(create).\r\n")) << run.out;
    EXPECT_EQ(board.Read(std::string("FILES/") + name), "last night's\r\n");
  }
}

// Whatever stands at the host's own names and cannot serve there is access
// denied at the bulletin's creation, never a full disk; a leftover the run
// may remove goes.
TEST(ReservedNames, WhatStandsThereAndCannotServeIsAccessDenied) {
  auto socketAt = [](const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    Must(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), "bind");
    close(listener);
  };
  struct Case {
    const char* name;
    const char* at;
    std::function<void(const std::string&)> make;
    int exitCode;
  };
  const Case cases[] = {
      {"a link at the lock file", ".hourplot.lock",
       [](const std::string& path) { Must(symlink("bull1", path.c_str()), "symlink"); }, 5},
      {"a FIFO at the lock file", ".hourplot.lock",
       [](const std::string& path) { Must(mkfifo(path.c_str(), 0666), "mkfifo"); }, 5},
      {"a directory at the lock file", ".hourplot.lock",
       [](const std::string& path) { Must(mkdir(path.c_str(), 0755), "mkdir"); }, 5},
      {"a socket at the lock file", ".hourplot.lock", socketAt, 5},
      {"a directory at the temporary file", ".hourplot-new",
       [](const std::string& path) { Must(mkdir(path.c_str(), 0755), "mkdir"); }, 5},
      {"a socket at the temporary file", ".hourplot-new", socketAt, 0},
      {"a link at the temporary file", ".hourplot-new",
       [](const std::string& path) { Must(symlink("bull1", path.c_str()), "symlink"); }, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeNight(board);
    test.make(board.Path(std::string("FILES/") + test.at));
    const Outcome run = RunToEnd(Program(board));
    EXPECT_EQ(run.exitCode, test.exitCode) << Describe(run);
    if (test.exitCode == 5) {
      EXPECT_TRUE(EndsWith(run.out, " output is to C:\\FILES\\bull1\r\n" + Report("005", "RunChart(create)")))
          << run.out;
    }
    EXPECT_EQ(board.Read("FILES/bull1"), test.exitCode == 0 ? Tonight().plain : LastNight().plain);
    EXPECT_EQ(board.Read("FILES/bull1.cbs"), test.exitCode == 0 ? Tonight().color : LastNight().color);
  }
}

// ---- Errors at each step.

TEST(SwappedInput, NonFileAtTheOpenIsAccessDeniedAtOnce) {
  struct Case {
    const char* name;
    const char* file;
    const char* operation;
    int occurrence;
    bool fifo;  // else a link to /dev/zero
    const char* location;
  };
  // The record opens: the log's probe, qx.cnf's probe, then one per record.
  const Case cases[] = {
      {"qx.cnf becomes a FIFO", "BBS/QX.CNF", "open text file", 1, true, "ReadHostConfig(open)"},
      {"qx.cnf becomes /dev/zero", "BBS/QX.CNF", "open text file", 1, false, "ReadHostConfig(open)"},
      {"the log becomes a FIFO", "BBS/TMLOGGER.XBS", "open record file", 5, true, "ReadLogRecord(open)"},
      {"the log becomes /dev/zero", "BBS/TMLOGGER.XBS", "open record file", 5, false, "ReadLogRecord(open)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeNight(board);
    const int step = OperationNumber(TraceOperations(board), test.operation, test.occurrence);
    ASSERT_GT(step, 0);
    PutBackLastNight(board);
    Child child(Program(board, {StopAt(step)}, HOURPLOT_FAULTS_BINARY), board.Root());
    ASSERT_TRUE(child.WaitStopped());
    const std::string path = board.Path(test.file);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(test.fifo ? mkfifo(path.c_str(), 0666) : symlink("/dev/zero", path.c_str()), 0);
    child.Continue();
    Outcome run = child.Wait();
    EXPECT_EQ(run.exitCode, 5) << Describe(run);
    EXPECT_TRUE(EndsWith(run.out, Report("005", test.location))) << run.out;
    ExpectWholePair(board, LastNight(), LastNight());
  }
}

TEST(ErrorNumbers, StepsThatPutTheBulletinInPlaceAreNamedAsThemselves) {
  struct Case {
    const char* name;
    const char* operation;  // the first of that name
    std::string fault;      // injected errno, or empty for a real change of the files
    std::function<void(const Board&)> change;
    const char* report;
  };
  auto removeTemporary = [](const Board& board) {
    for (const std::string& name : board.List("FILES"))
      if (name.rfind(".hourplot-", 0) == 0) Must(unlink(board.Path("FILES/" + name).c_str()), "unlink");
  };
  auto removeDirectory = [](const Board& board) {
    Must(std::system(("rm -rf '" + board.Path("FILES") + "'").c_str()), "rm");
  };
  const Case cases[] = {
      {"temporary file removed", "rename text file", "", removeTemporary, "101 at RunChart(close)"},
      {"bulletin directory removed", "rename text file", "", removeDirectory, "003 at RunChart(close)"},
      {"rename: no such file", "rename text file", std::to_string(ENOENT), nullptr, "101 at RunChart(close)"},
      {"mode: no such file", "set file mode", std::to_string(ENOENT), nullptr, "101 at RunChart(create)"},
      {"mode: not permitted", "set file mode", std::to_string(EPERM), nullptr, "005 at RunChart(create)"},
      {"directory sync refused", "sync directory", std::to_string(EACCES), nullptr, "101 at RunChart(close)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeNight(board);
    const int step = OperationNumber(TraceOperations(board), test.operation);
    ASSERT_GT(step, 0);
    PutBackLastNight(board);
    Outcome run;
    if (test.fault.empty()) {
      Child child(Program(board, {StopAt(step)}, HOURPLOT_FAULTS_BINARY), board.Root());
      ASSERT_TRUE(child.WaitStopped());
      test.change(board);
      child.Continue();
      run = child.Wait();
    } else {
      run = RunToEnd(Program(board, {"HOURPLOT_FAULT_AT=" + std::to_string(step), "HOURPLOT_FAULT_ERRNO=" + test.fault},
                             HOURPLOT_FAULTS_BINARY));
    }
    EXPECT_TRUE(EndsWith(run.out, "Runtime error " + std::string(test.report) + ".\r\n")) << Describe(run);
    EXPECT_EQ(run.exitCode, std::stoi(test.report));
  }
}

}  // namespace
