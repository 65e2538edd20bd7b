// The Linux host against a board user who tries to steer a root run: links
// and swapped directories at every level, a lock held by a mere reader,
// files left by a killed run, crafted zone files; and the system calls a
// run makes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "tests/board.h"
#include "tests/launch.h"
#include "tests/seams.h"

namespace {

// ---- Running the program through the tests' one launcher.

const std::string Finished = "\r\n finished OK , exit with error level = 0 \r\n\r\n";
std::string GoodRun() { return HourplotBanner + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n" + Finished; }

Launch Hourplot(const Board& board, std::vector<std::string> extra = {}, const char* binary = HOURPLOT_BINARY) {
  Launch launch;
  launch.command = {binary, "bull1"};
  launch.environment = board.StandardEnvironment();
  launch.environment.insert(launch.environment.end(), extra.begin(), extra.end());
  for (const std::string& entry : ChosenTodayEnvironment()) launch.environment.push_back(entry);
  launch.directory = board.Root();
  return launch;
}

Launch UnderStrace(Launch launch, std::vector<std::string> options) {
  options.insert(options.begin(), "strace");
  launch.command.insert(launch.command.begin(), options.begin(), options.end());
  for (std::string& entry : launch.environment)
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":detect_leaks=0";
  return launch;
}

// The launch in a mount namespace of its own, zoneFile bind-mounted over
// /etc/localtime there.
Launch WithZoneFile(Launch launch, const std::string& zoneFile) {
  launch.command.insert(launch.command.begin(), {"unshare", "-m", "--propagation", "private", "sh", "-c",
                                                 "mount --bind \"$0\" /etc/localtime && exec \"$@\"", zoneFile});
  return launch;
}

Outcome RunToEnd(const Launch& launch) { return RunToEnd(launch, ReachableScratch()); }

bool IsRoot() { return geteuid() == 0; }

void Must(bool done, const std::string& what) {
  if (!done) throw std::runtime_error(what + ": " + std::strerror(errno));
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The board as its own user (nobody) has it, with a directory of root's
// beside it that only root may write in.
void MakeBoardOfNobody(Board& board) {
  board.MakeStandard(RecentLog(1));
  Must(chmod(board.Root().c_str(), 0755) == 0, "chmod");
  for (const char* path : {"", "BBS", "BBS/QX.CNF", "BBS/TMLOGGER.XBS", "FILES"})
    Must(chown(board.Path(path).c_str(), Nobody, NoGroup) == 0, std::string("chown ") + path);
  board.MakeDirectory("secret");
  Must(chmod(board.Path("secret").c_str(), 0700) == 0, "chmod");
}

void LinkOfNobody(const Board& board, const std::string& target, const std::string& name) {
  Must(symlink(target.c_str(), board.Path(name).c_str()) == 0, "symlink");
  Must(lchown(board.Path(name).c_str(), Nobody, NoGroup) == 0, "lchown");
}

// ---- 1. Links and swaps at every level of a name.

TEST(DirectoryLinks, ARootRunFollowsTheBoardUsersLinkOnlyToTheirOwn) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to plant the board user's links";
  struct Case {
    const char* name;
    const char* level;   // the board's directory replaced by a link
    const char* target;  // the directory the link leads to, made by root
    bool nobodysTarget;  // the target given to nobody
    bool rootsLink;      // the link root's own, not nobody's
    int exitCode;
    const char* written;  // where the plain bulletin lands; empty: nowhere
  };
  const Case cases[] = {
      {"bulletins to root's directory", "FILES", "secret/files", false, false, 5, ""},
      {"bulletins to nobody's own directory", "FILES", "theirs", true, false, 0, "theirs/bull1"},
      {"root's own link, anywhere", "FILES", "secret/files", false, true, 0, "secret/files/bull1"},
      {"home to root's directory", "BBS", "secret/bbs", false, false, 1, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeBoardOfNobody(board);
    board.MakeDirectory(test.target);
    const std::string level = test.level;
    for (const std::string& name : board.List(level))
      Must(rename(board.Path(level + "/" + name).c_str(), board.Path(std::string(test.target) + "/" + name).c_str()) ==
               0,
           "rename");
    Must(rmdir(board.Path(level).c_str()) == 0, "rmdir");
    if (test.nobodysTarget) Must(chown(board.Path(test.target).c_str(), Nobody, NoGroup) == 0, "chown");
    if (test.rootsLink) {
      Must(symlink(board.Path(test.target).c_str(), board.Path(level).c_str()) == 0, "symlink");
    } else {
      LinkOfNobody(board, board.Path(test.target), level);
    }
    Outcome run = RunToEnd(Hourplot(board));
    EXPECT_EQ(run.exitCode, test.exitCode) << Describe(run);
    if (test.exitCode == 5) {
      EXPECT_TRUE(EndsWith(run.out, "Runtime error 005 at RunChart(create).\r\n")) << run.out;
    }
    if (*test.written != '\0') {
      EXPECT_TRUE(board.Exists(test.written));
    } else if (level == "FILES") {
      EXPECT_EQ(board.List(test.target), std::vector<std::string>{});
      EXPECT_FALSE(board.Exists(std::string(test.target) + "/.hourplot.lock"));
    }
  }
}

// The board's user swaps its bulletin directory and a link to root's
// directory back and forth (RENAME_EXCHANGE) while root runs again and
// again: no run writes, leaves or removes anything in root's directory.
TEST(DirectoryLinks, ADirectorySwappedInALoopNeverRedirectsARootRun) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run against the board user's swaps";
  Board board;
  MakeBoardOfNobody(board);
  LinkOfNobody(board, board.Path("secret"), "decoy");
  board.Write("secret/keep", "root's own\n");
  int ready[2];
  Must(pipe(ready) == 0, "pipe");
  pid_t swapper = fork();
  if (swapper == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) _exit(1);
    const std::string files = board.Path("FILES");
    const std::string decoy = board.Path("decoy");
    bool told = false;
    for (;;) {
      if (syscall(SYS_renameat2, AT_FDCWD, files.c_str(), AT_FDCWD, decoy.c_str(), 2 /* RENAME_EXCHANGE */) != 0)
        _exit(2);
      if (!told) told = write(ready[1], "s", 1) == 1;
    }
  }
  close(ready[1]);
  char byte = 0;
  const bool swapping = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  int written = 0;
  for (int round = 0; swapping && round < 200; ++round) {
    Outcome run = RunToEnd(Hourplot(board));
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 5 || run.exitCode == 3) << Describe(run);
    written += run.exitCode == 0 ? 1 : 0;
    if (board.List("secret") != std::vector<std::string>{"keep"}) break;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  if (!swapping) GTEST_SKIP() << "this file system cannot exchange two names";
  EXPECT_EQ(board.List("secret"), std::vector<std::string>{"keep"});
  EXPECT_FALSE(board.Exists("secret/.hourplot.lock"));
  EXPECT_EQ(board.Read("secret/keep"), "root's own\n");
  std::cout << written << " of the runs wrote their bulletins\n";
}

// The operations of a good run of the fault build, in order.
std::vector<std::string> TraceOperations(const Board& board) {
  return TracedOperations(RunToEnd(Hourplot(board, {"HOURPLOT_FAULT_TRACE=1"}, HOURPLOT_FAULTS_BINARY)).err);
}

// A directory moved away while a run writes into it: the run goes on in
// the directory it opened, by its handle, and the bulletins are there.
TEST(DirectoryLinks, ADirectoryMovedDuringTheRunGetsTheBulletins) {
  Board board;
  board.MakeStandard(RecentLog(1));
  const int rename = OperationNumber(TraceOperations(board), "rename text file");
  ASSERT_GT(rename, 0);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) Must(unlink(board.Path(name).c_str()) == 0, "unlink");
  Child child(Hourplot(board, {"HOURPLOT_FAULT_STOP_AT=" + std::to_string(rename)}, HOURPLOT_FAULTS_BINARY),
              ReachableScratch());
  ASSERT_TRUE(child.WaitStopped());
  Must(::rename(board.Path("FILES").c_str(), board.Path("moved").c_str()) == 0, "rename");
  child.Continue();
  Outcome run = child.Wait();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.List("moved"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  EXPECT_FALSE(board.Exists("FILES"));
}

// Stopped by a signal after its directory moved: the handler removes the
// temporary file through the directory's handle, wherever it now is.
TEST(DirectoryLinks, AStopSignalAfterTheDirectoryMovedRemovesTheTemporaryFile) {
  Board board;
  board.MakeStandard(RecentLog(1));
  const int write = OperationNumber(TraceOperations(board), "write text file");
  ASSERT_GT(write, 0);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) Must(unlink(board.Path(name).c_str()) == 0, "unlink");
  Child child(Hourplot(board, {"HOURPLOT_FAULT_STOP_AT=" + std::to_string(write)}, HOURPLOT_FAULTS_BINARY),
              ReachableScratch());
  ASSERT_TRUE(child.WaitStopped());
  Must(::rename(board.Path("FILES").c_str(), board.Path("moved").c_str()) == 0, "rename");
  child.Signal(SIGTERM);
  child.Continue();
  Outcome run = child.Wait();
  EXPECT_EQ(run.signal, SIGTERM) << Describe(run);
  EXPECT_EQ(board.List("moved"), std::vector<std::string>{});
}

// ---- 2. The lock.

// Someone who may only read the bulletin directory takes every lock it can
// (flock on the directory, a lock on the lock file if it may open it): the
// run goes on regardless. The lock file is writable by the directory's
// writers alone.
TEST(Lock, OneWhoMayOnlyReadTheDirectoryCannotHoldIt) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run beside an unprivileged reader";
  Board board;
  board.MakeStandard(RecentLog(1));
  Must(chmod(board.Root().c_str(), 0755) == 0, "chmod");
  Must(chmod(board.Path("FILES").c_str(), 0755) == 0, "chmod");
  Outcome first = RunToEnd(Hourplot(board));
  ASSERT_EQ(first.exitCode, 0) << Describe(first);

  int ready[2];
  Must(pipe(ready) == 0, "pipe");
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
  Outcome run = RunToEnd(Hourplot(board, {"HOURPLOT_LOCK_SECONDS=2"}, HOURPLOT_FAULTS_BINARY));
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
  ASSERT_EQ(RunToEnd(Hourplot(board)).exitCode, 0);  // the lock file is there
  const std::string record = board.Path("openat.strace");
  RunToEnd(UnderStrace(Hourplot(board), {"-qq", "-o", record, "-e", "trace=openat"}));
  std::istringstream lines(ReadWholeFile(record));
  int when = 0;
  for (std::string line; std::getline(lines, line);) {
    ++when;
    if (line.find("\".hourplot.lock\"") != std::string::npos) break;
  }
  ASSERT_NE(ReadWholeFile(record).find(".hourplot.lock"), std::string::npos) << "no open of the lock file";
  Outcome run = RunToEnd(UnderStrace(Hourplot(board), {"-qq", "-o", "/dev/null", "-e", "trace=openat", "-e",
                                                       "inject=openat:error=ENOENT:when=" + std::to_string(when)}));
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

// The lock file a root run made is the board user's, so the board user's
// own runs still take it.
TEST(Lock, ALockFileARootRunMadeServesTheBoardUsersRuns) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as root and then as the board's user";
  Board board;
  MakeBoardOfNobody(board);
  Outcome root = RunToEnd(Hourplot(board));
  ASSERT_EQ(root.exitCode, 0) << Describe(root);
  struct stat lock {};
  ASSERT_EQ(lstat(board.Path("FILES/.hourplot.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_uid, Nobody);
  EXPECT_EQ(lock.st_mode & 07777, 0600U);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"})
    Must(chown(board.Path(name).c_str(), Nobody, NoGroup) == 0, "chown");
  Launch asBoard = Hourplot(board);
  asBoard.unprivileged = true;
  Outcome run = RunToEnd(asBoard);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

// A bulletin named as the host's own files is refused before anything is
// touched: it would be removed as a leftover, or taken for the lock.
TEST(Lock, ABulletinOfTheHostsOwnNamesIsRefused) {
  for (const char* name : {".hourplot-new", ".hourplot.lock"}) {
    SCOPED_TRACE(name);
    Board board;
    board.MakeStandard(RecentLog(1));
    board.Write(std::string("FILES/") + name, "last night's\r\n");
    Launch launch = Hourplot(board);
    launch.command[1] = name;
    Outcome run = RunToEnd(launch);
    EXPECT_EQ(run.exitCode, 5) << Describe(run);
    EXPECT_TRUE(EndsWith(run.out, "Runtime error 005 at RunChart(create).\r\n")) << run.out;
    EXPECT_EQ(board.Read(std::string("FILES/") + name), "last night's\r\n");
  }
}

// ---- 3. What a killed run leaves.

TEST(StaleTemporaryFile, TheNextRunRemovesWhatAKilledRunLeft) {
  Board board;
  board.MakeStandard(RecentLog(1));
  for (const char* when : {"1", "2"}) {  // killed at the plain bulletin's sync, then at the colour one's
    SCOPED_TRACE(testing::Message() << "killed at fsync " << when);
    Outcome killed = RunToEnd(UnderStrace(
        Hourplot(board), {"-qq", "-o", "/dev/null", "-e", std::string("inject=fsync:signal=SIGKILL:when=") + when}));
    ASSERT_EQ(killed.signal, SIGKILL) << Describe(killed);
    ASSERT_GT(board.List("FILES").size(), std::string(when) == "1" ? 0U : 1U) << "nothing was left to remove";
    Outcome good = RunToEnd(Hourplot(board));
    EXPECT_EQ(good.exitCode, 0) << Describe(good);
    EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  }
}

// ---- 4. Zone files.

// A header of a zone file: version, then its six counts.
std::string ZoneHeader(char version, std::vector<std::uint32_t> counts) {
  std::string bytes = std::string("TZif") + version + std::string(15, '\0');
  for (std::uint32_t count : counts)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(count >> shift & 0xFF));
  return bytes;
}

// The reader itself: what it takes, and what it leaves to glibc.
TEST(ZoneFile, TheReaderTakesWellFormedFilesAndRefusesTheRest) {
  // A version 2 file with one transition (2000-01-01, to UTC+1) and a rule
  // string: both blocks.
  auto block = [](char version, int timeSize) {
    std::string bytes = ZoneHeader(version, {0, 0, 0, 1, 2, 8});
    const std::uint64_t when = 946684800;
    for (int shift = timeSize * 8 - 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(when >> shift & 0xFF));
    bytes += std::string("\x01", 1);                             // the transition's type
    bytes += std::string("\0\0\0\0\0\0\0\0\x0e\x10\0\x04", 12);  // UTC, then +3600
    bytes += std::string("UTC\0CET\0", 8);
    return bytes;
  };
  const std::string good = block('2', 4) + block('2', 8) + "\nCET-1\n";
  const std::int64_t lateEvening = 1779319800;  // 2026-05-20 23:30 UTC
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
    int day;  // of May 2026, at lateEvening
  };
  const Case cases[] = {
      {"well formed", good, true, 21},
      {"a daylight-saving rule, left to glibc", block('2', 4) + block('2', 8) + "\nCET-1CEST,M3.5.0,M10.5.0/3\n", false,
       0},
      {"counts of -1", ZoneHeader('2', {0, 0, 0, 0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU}) + good.substr(44), false, 0},
      {"the sum past the end", ZoneHeader('2', {0, 0, 0, 1, 2, 9}) + good.substr(44, 25), false, 0},
      {"cut off at 49 bytes", good.substr(0, 49), false, 0},
      {"49 bytes, -1 transitions", ZoneHeader('1', {0, 0, 0, 0xFFFFFFFFU, 1, 0}) + std::string(5, '\0'), false, 0},
      {"the second block cut off", good.substr(0, good.size() - 20), false, 0},
      {"leap seconds", ZoneHeader('1', {0, 0, 1, 0, 1, 4}) + std::string(6 + 4 + 8, '\0'), false, 0},
      {"no type", ZoneHeader('1', {0, 0, 0, 0, 0, 0}), false, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SystemDate date;
    ASSERT_EQ(ReadZoneBytes(test.bytes, lateEvening, date), test.taken);
    if (test.taken) {
      EXPECT_EQ(date.year, 2026);
      EXPECT_EQ(date.month, 5);
      EXPECT_EQ(date.day, test.day);
    }
  }
}

TEST(ZoneFile, CraftedZoneFilesStillGiveTheDate) {
  if (!IsRoot()) GTEST_SKIP() << "needs root for a mount namespace of its own";
  struct stat localtime {};
  if (stat("/etc/localtime", &localtime) != 0) GTEST_SKIP() << "no /etc/localtime to mount over";
  Launch probe;
  probe.command = {"unshare", "-m", "--propagation", "private", "true"};
  const Outcome allowed = RunToEnd(probe);
  if (allowed.exitCode != 0)
    GTEST_SKIP() << "no mount namespace of its own here: " << allowed.launchFailure << allowed.err;
  struct Case {
    const char* name;
    std::string bytes;  // empty: a FIFO
  };
  // One transition, one type, four bytes of names: 15 bytes of data.
  const std::string data(15, '\0');
  const Case cases[] = {
      {"counts of -1", ZoneHeader('2', {0, 0, 0, 0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU}) + data},
      {"49 bytes, -1 transitions", ZoneHeader('1', {0, 0, 0, 0xFFFFFFFFU, 1, 0}) + std::string(5, '\0')},
      {"a count of -1 beside good ones", ZoneHeader('2', {0, 0xFFFFFFFFU, 0, 1, 1, 4}) + data},
      {"huge counts", ZoneHeader('1', {0, 0, 0, 0x7FFFFFFFU, 1, 4}) + data},
      {"counts whose sum wraps", ZoneHeader('1', {0x40000000U, 0x40000000U, 0x40000000U, 0x40000000U, 1, 4}) + data},
      {"cut off at 49 bytes", (ZoneHeader('2', {0, 0, 0, 1, 1, 4}) + data).substr(0, 49)},
      {"a second header cut off", ZoneHeader('2', {0, 0, 0, 1, 1, 4}) + data + "TZif2"},
      {"a FIFO", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    board.MakeStandard(RecentLog(1));
    const std::string zone = board.Path("zone");
    if (test.bytes.empty()) {
      Must(mkfifo(zone.c_str(), 0644) == 0, "mkfifo");
    } else {
      board.Write("zone", test.bytes);
    }
    Launch launch = Hourplot(board);
    // libfaketime reads the zone file itself to place an absolute time;
    // an offset from now it does not, and the run still sees today's noon.
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 4;
    noon.tm_mday = 20;
    noon.tm_hour = 12;
    for (std::string& entry : launch.environment)
      if (entry.rfind("FAKETIME=", 0) == 0)
        entry = "FAKETIME=" + std::to_string(timegm(&noon) - std::time(nullptr)) + "s";
    Outcome run = RunToEnd(WithZoneFile(launch, zone));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, GoodRun());
  }
}

// ---- 6 and 7. The system calls of a run.

// The lines of an strace log of that call whose text holds every part.
long CountCalls(const std::string& trace, const std::string& call, std::vector<std::string> parts = {}) {
  long count = 0;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    bool all = line.rfind(call + "(", 0) == 0;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    count += all ? 1 : 0;
  }
  return count;
}

// One positioned read per record and no seek, one write per bulletin, and
// five syncs: each bulletin's before its rename and after it, one of their
// directory.
TEST(SystemCalls, OnePreadPerRecordOneWritePerBulletinOneDirectorySync) {
  Board board;
  board.MakeStandard(RecentLog(1));
  const std::string trace = board.Path("trace");
  Outcome run = RunToEnd(UnderStrace(Hourplot(board), {"-qq", "-o", trace, "-e", "trace=lseek,pread64,fsync"}));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string calls = board.Read("trace");
  EXPECT_EQ(CountCalls(calls, "pread64", {", 725, "}), 14) << calls;
  EXPECT_EQ(CountCalls(calls, "lseek", {"SEEK_SET"}), CountCalls(calls, "lseek", {", 0, SEEK_SET"})) << calls;
  EXPECT_EQ(CountCalls(calls, "fsync"), 5) << calls;
  const std::vector<std::string> operations = TraceOperations(board);
  EXPECT_EQ(std::count(operations.begin(), operations.end(), "write text file"), 2);
}

// When the colour bulletin fails, the directory is synced before the run
// stops, so the plain bulletin's rename lasts.
TEST(SystemCalls, AFailedColourBulletinStillSyncsThePlainOnesRename) {
  Board board;
  board.MakeStandard(RecentLog(1));
  const int colourCreate = OperationNumber(TraceOperations(board), "create text file", 2);
  ASSERT_GT(colourCreate, 0);
  Outcome failed = RunToEnd(Hourplot(board,
                                     {"HOURPLOT_FAULT_TRACE=1", "HOURPLOT_FAULT_AT=" + std::to_string(colourCreate),
                                      "HOURPLOT_FAULT_ERRNO=" + std::to_string(ENOSPC)},
                                     HOURPLOT_FAULTS_BINARY));
  EXPECT_EQ(failed.exitCode, 101) << Describe(failed);
  const std::size_t at = failed.err.find("io " + std::to_string(colourCreate) + " create text file\n");
  ASSERT_NE(at, std::string::npos) << failed.err;
  // Its one directory sync comes after the failure, not before it.
  EXPECT_EQ(failed.err.find("sync directory"), failed.err.find("sync directory", at)) << failed.err;
  EXPECT_NE(failed.err.find("sync directory", at), std::string::npos) << failed.err;
}

}  // namespace
