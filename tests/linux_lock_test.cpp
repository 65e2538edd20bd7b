// The Linux host's lock: runs that write into one directory take turns,
// the lock file stays one that only the directory's writers can hold, and
// what a run waited for is looked at again.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include "tests/linux_runs.h"

namespace {

// ---- Two boards writing into one bulletin directory.

TEST(ConcurrentRuns, ASecondRunWaitsUntilTheFirstHasWrittenItsPair) {
  SharedDirectory shared;
  const Board& board = shared.board;
  const int colorCreate = OperationNumber(TraceOperations(board), "create text file", 2);
  ASSERT_GT(colorCreate, 0);
  ASSERT_EQ(unlink(board.Path("FILES/bull1").c_str()), 0);
  ASSERT_EQ(unlink(board.Path("FILES/bull1.cbs").c_str()), 0);
  // The first run stops with its plain bulletin in place, before its colour one.
  Child first(shared.Run("BBS", HOURPLOT_FAULTS_BINARY, {StopAt(colorCreate)}), board.Root());
  ASSERT_TRUE(first.WaitStopped());
  // Waiting shows as the lock refused and tried again; a run that does not
  // wait ends instead.
  const std::string record = board.Path("second.strace");
  Child second(UnderStrace(shared.Run("BBS2"), "trace=fcntl", record), board.Root());
  EXPECT_TRUE(WaitForFailedCalls(second, record, "fcntl", "EAGAIN", 2)) << "the second run did not wait for the first";
  first.Continue();
  EXPECT_EQ(first.Wait().exitCode, 0);
  Outcome run = second.Wait();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  ExpectWholePair(board, Tonight(), Tonight());  // the second's, whole
}

TEST(ConcurrentRuns, ARunThatHoldsTheLockTooLongIsAccessDenied) {
  SharedDirectory shared;
  const Board& board = shared.board;
  const int colorCreate = OperationNumber(TraceOperations(board), "create text file", 2);
  ASSERT_GT(colorCreate, 0);
  // The first run hangs with its plain bulletin in place; the second gives
  // up after its patience (one second here) and leaves the pair alone.
  Child first(shared.Run("BBS", HOURPLOT_FAULTS_BINARY, {StopAt(colorCreate)}), board.Root());
  ASSERT_TRUE(first.WaitStopped());
  const std::string plain = board.Read("FILES/bull1");
  const std::string color = board.Read("FILES/bull1.cbs");
  Outcome run = Child(shared.Run("BBS2", HOURPLOT_FAULTS_BINARY, {"HOURPLOT_LOCK_SECONDS=1"}), board.Root()).Wait();
  EXPECT_EQ(run.exitCode, 5) << Describe(run);
  EXPECT_NE(run.out.find("Runtime error 005 at RunChart(create).\r\n"), std::string::npos) << run.out;
  EXPECT_EQ(board.Read("FILES/bull1"), plain);
  EXPECT_EQ(board.Read("FILES/bull1.cbs"), color);
  first.Continue();
  EXPECT_EQ(first.Wait().exitCode, 0);
}

TEST(ConcurrentRuns, ThePairAlwaysComesFromOneRun) {
  SharedDirectory shared;
  const Board& board = shared.board;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Child one(shared.Run("BBS"), board.Root());
    Child two(shared.Run("BBS2"), board.Root());
    EXPECT_EQ(one.Wait().exitCode, 0);
    EXPECT_EQ(two.Wait().exitCode, 0);
    const std::string plain = board.Read("FILES/bull1");
    EXPECT_EQ(board.Read("FILES/bull1.cbs"), plain == LastNight().plain ? LastNight().color : Tonight().color);
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

// ---- The lock file.

// Someone who may only read the bulletin directory takes every lock it can
// (flock on the directory, a lock on the lock file if it may open it): the
// run goes on regardless. The lock file is writable by the directory's
// writers alone.
TEST(Lock, OneWhoMayOnlyReadTheDirectoryCannotHoldIt) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run beside an unprivileged reader";
  Board board;
  board.MakeStandard(RecentLog(1));
  Must(chmod(board.Root().c_str(), 0755), "chmod");
  Must(chmod(board.Path("FILES").c_str(), 0755), "chmod");
  Outcome first = RunToEnd(Program(board));
  ASSERT_EQ(first.exitCode, 0) << Describe(first);

  int ready[2];
  Must(pipe(ready), "pipe");
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) _exit(1);
    int directory = open(board.Path("FILES").c_str(), O_RDONLY | O_DIRECTORY);
    if (directory < 0 || flock(directory, LOCK_EX) != 0) _exit(2);
    for (int mode : {O_RDONLY, O_RDWR}) {
      int file = open(board.Path("FILES/.hourplot.lock").c_str(), mode);
      struct flock held {};
      held.l_type = mode == O_RDONLY ? F_RDLCK : F_WRLCK;
      if (file >= 0 && fcntl(file, F_OFD_SETLK, &held) == 0) _exit(3);  // it could
    }
    if (write(ready[1], "h", 1) != 1) _exit(4);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the reader took a lock on the lock file";
  close(ready[0]);
  Outcome run = RunToEnd(Program(board, {"HOURPLOT_LOCK_SECONDS=2"}, HOURPLOT_FAULTS_BINARY));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  struct stat lock {};
  ASSERT_EQ(lstat(board.Path("FILES/.hourplot.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 07777, 0600U);
  EXPECT_EQ(lock.st_uid, 0U);
}

// Two runs of the first night may both find no lock file, and only one
// can make it: the other, whose making fails since the file is there now,
// takes the one it finds. Its first open of the lock file is made to say
// "no such file", as it did for the slower run.
TEST(Lock, TheRunThatDoesNotMakeTheLockFileTakesTheOthers) {
  Board board;
  board.MakeStandard(RecentLog(1));
  ASSERT_EQ(RunToEnd(Program(board)).exitCode, 0);  // the lock file is there
  const std::string record = board.Path("openat.strace");
  RunToEnd(UnderStrace(Program(board), "trace=openat", record));
  std::istringstream lines(ReadWholeFile(record));
  int when = 0;
  for (std::string line; std::getline(lines, line);) {
    ++when;
    if (line.find("\".hourplot.lock\"") != std::string::npos) break;
  }
  ASSERT_NE(ReadWholeFile(record).find(".hourplot.lock"), std::string::npos) << "no open of the lock file";
  Outcome run = RunToEnd(UnderStrace(Program(board), "inject=openat:error=ENOENT:when=" + std::to_string(when)));
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

// The lock file a root run made is the board user's, so the board user's
// own runs still take it.
TEST(Lock, ALockFileARootRunMadeServesTheBoardUsersRuns) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as root and then as the board's user";
  Board board;
  MakeBoardOfNobody(board);
  Outcome root = RunToEnd(Program(board));
  ASSERT_EQ(root.exitCode, 0) << Describe(root);
  struct stat lock {};
  ASSERT_EQ(lstat(board.Path("FILES/.hourplot.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_uid, Nobody);
  EXPECT_EQ(lock.st_mode & 07777, 0600U);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"})
    Must(chown(board.Path(name).c_str(), Nobody, NoGroup), "chown");
  Launch asBoard = Program(board);
  asBoard.unprivileged = true;
  Outcome run = RunToEnd(asBoard);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

// A nobody who held the lock file while the directory let everyone write
// holds nothing once it does not: the next run replaces the file with a
// fresh one and goes on at once. A group's lock file is the group's, even
// where the run may not give the file away.
TEST(Lock, TheLockFileFollowsTheDirectoryAndAnOldHolderCountsNoMore) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run beside an unprivileged holder";
  Board board;
  board.MakeStandard(RecentLog(1));
  Must(chmod(board.Root().c_str(), 0755), "chmod");
  Must(chmod(board.Path("FILES").c_str(), 0777), "chmod");
  ASSERT_EQ(RunToEnd(Program(board)).exitCode, 0);
  const std::string lockFile = board.Path("FILES/.hourplot.lock");
  struct stat before {};
  ASSERT_EQ(lstat(lockFile.c_str(), &before), 0);
  EXPECT_EQ(before.st_mode & 07777, 0666U);
  int ready[2];
  Must(pipe(ready), "pipe");
  const pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) _exit(1);
    const int file = open(lockFile.c_str(), O_RDWR);
    struct flock held {};
    held.l_type = F_WRLCK;
    if (file < 0 || fcntl(file, F_OFD_SETLK, &held) != 0 || write(ready[1], "h", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool held = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  Must(chmod(board.Path("FILES").c_str(), 0755), "chmod");
  const Outcome run = RunToEnd(Program(board, {"HOURPLOT_LOCK_SECONDS=1"}, HOURPLOT_FAULTS_BINARY));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ASSERT_TRUE(held) << "nobody could not take the lock file of a directory everyone may write";
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  struct stat after {};
  ASSERT_EQ(lstat(lockFile.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the lock file nobody holds was kept";
  EXPECT_EQ(after.st_mode & 07777, 0600U);
  EXPECT_EQ(after.st_uid, 0U);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

TEST(Lock, AGroupsDirectoryGetsALockFileOfTheGroup) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up a group's directory";
  constexpr gid_t Group = 1234;
  Board board;
  board.MakeStandard(RecentLog(1));
  GiveBoardToNobody(board);
  Must(chown(board.Path("FILES").c_str(), 0, Group), "chown");
  Must(chmod(board.Path("FILES").c_str(), 0775), "chmod");  // no setgid: a new file takes its maker's group
  const Outcome member = RunToEnd(AsNobody(Program(board), {Group}));
  ASSERT_EQ(member.exitCode, 0) << Describe(member);
  struct stat lock {};
  ASSERT_EQ(lstat(board.Path("FILES/.hourplot.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_uid, Nobody);
  EXPECT_EQ(lock.st_gid, Group);
  EXPECT_EQ(lock.st_mode & 07777, 0660U);
  // The group loses its write: its member's lock file is not root's to keep.
  Must(chmod(board.Path("FILES").c_str(), 0755), "chmod");
  const Outcome root = RunToEnd(Program(board));
  EXPECT_EQ(root.exitCode, 0) << Describe(root);
  ASSERT_EQ(lstat(board.Path("FILES/.hourplot.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_uid, 0U);
  EXPECT_EQ(lock.st_gid, Group);
  EXPECT_EQ(lock.st_mode & 07777, 0600U);
}

// The board's user runs in its own directory of a group it is not in: the
// lock file cannot take the directory's group, and the run says so, on
// standard error, and goes on.
TEST(Lock, ALockFileThatCannotTakeTheDirectorysGroupIsSaidSo) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up the board user's directory";
  Board board;
  board.MakeStandard(RecentLog(1));
  GiveBoardToNobody(board);
  Must(chown(board.Path("FILES").c_str(), Nobody, 1234), "chown");
  const Outcome run = RunToEnd(AsNobody(Program(board)));
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, GoodRun());
  EXPECT_EQ(run.err, " note: .hourplot.lock keeps its group, which this user may not change\r\n");
  struct stat lock {};
  ASSERT_EQ(lstat(board.Path("FILES/.hourplot.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_uid, Nobody);
  EXPECT_EQ(lock.st_mode & 07777, 0600U);
}

// A run that waits for the lock looks at its bulletin again once it holds
// it: the run before it may have left a link there.
TEST(Lock, TheBulletinIsLookedAtAgainOnceTheLockIsHeld) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to plant the board user's link";
  SharedDirectory shared;
  const Board& board = shared.board;
  const int sync = OperationNumber(TraceOperations(board), "sync directory");
  ASSERT_GT(sync, 0);
  board.Write("secret", "root's own\n");
  // The first run stops with both bulletins in place, still holding the lock.
  Child first(shared.Run("BBS", HOURPLOT_FAULTS_BINARY, {StopAt(sync)}), board.Root());
  ASSERT_TRUE(first.WaitStopped());
  const std::string record = board.Path("second.strace");
  Child second(UnderStrace(shared.Run("BBS2"), "trace=fcntl", record), board.Root());
  ASSERT_TRUE(WaitForFailedCalls(second, record, "fcntl", "EAGAIN", 2)) << "the second run did not wait";
  Must(unlink(board.Path("FILES/bull1").c_str()), "unlink");
  LinkOfNobody(board, "../secret", "FILES/bull1");
  first.Continue();
  EXPECT_EQ(first.Wait().exitCode, 0);
  const Outcome run = second.Wait();
  EXPECT_EQ(run.exitCode, 5) << Describe(run);
  EXPECT_EQ(board.Read("secret"), "root's own\n");
  EXPECT_EQ(ReadLink(board.Path("FILES/bull1")), "../secret");
}

}  // namespace
