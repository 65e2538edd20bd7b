// The Linux host against what an operator's machine does to a run: stop
// signals, other owners, links, special files, full pipes, a second run in
// the same directory. A run must still leave last night's bulletins or the
// new ones, whole, and nothing beside them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/board.h"

namespace {

const std::string Finished = "\r\n finished OK , exit with error level = 0 \r\n\r\n";

// ---- The runs of a test here: the usual board, a chosen today.

Launch Program(const std::string& binary, const Board& board, std::vector<std::string> extraEnvironment = {},
               std::vector<std::string> arguments = {"bull1"}) {
  Launch launch;
  launch.command.push_back(binary);
  launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
  launch.environment = board.StandardEnvironment();
  launch.environment.insert(launch.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<std::string> today = ChosenTodayEnvironment();
  launch.environment.insert(launch.environment.end(), today.begin(), today.end());
  launch.directory = board.Root();
  return launch;
}

Outcome RunToEnd(const Launch& launch, const Board& board) { return RunToEnd(launch, board.Root()); }

// The same run with strace in front, injecting or tracing as told, its
// record in output. A sanitizer build's leak check cannot work under
// ptrace, so it is off there.
Launch UnderStrace(Launch launch, const std::string& expression, const std::string& output = "/dev/null") {
  launch.command.insert(launch.command.begin(), {"strace", "-qq", "-o", output, "-e", expression});
  for (std::string& entry : launch.environment)
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":detect_leaks=0";
  return launch;
}

// ---- The fault build's list of operations, to stop a run at a known step.

std::vector<std::string> TraceOperations(const Board& board, std::vector<std::string> arguments = {"bull1"}) {
  return TracedOperations(
      RunToEnd(Program(HOURPLOT_FAULTS_BINARY, board, {"HOURPLOT_FAULT_TRACE=1"}, arguments), board).err);
}

std::string StopAt(int operation) { return "HOURPLOT_FAULT_STOP_AT=" + std::to_string(operation); }

// Waits, as long as the child runs, until strace's record holds count lines
// that begin with call and end in error; false when the child ended first.
bool WaitForFailedCalls(Child& child, const std::string& record, const std::string& call, const std::string& error,
                        int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(HangGuardSeconds);
  while (!child.Ended() && std::chrono::steady_clock::now() < deadline) {
    std::istringstream lines(ReadWholeFile(record));
    int seen = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(call + "(", 0) == 0 && line.find(" = -1 " + error + " ") != std::string::npos) ++seen;
    if (seen >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// ---- Bulletins and boards.

struct Bulletins {
  std::string plain;
  std::string color;
};

// What a good run writes for a log, on a board of its own.
Bulletins BulletinsFor(const std::string& log) {
  Board board;
  board.MakeStandard(log);
  Outcome run = RunToEnd(Program(HOURPLOT_BINARY, board), board);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  return {board.Read("FILES/bull1"), board.Read("FILES/bull1.cbs")};
}

const Bulletins& LastNight() {
  static const Bulletins bulletins = BulletinsFor(RecentLog(0));
  return bulletins;
}
const Bulletins& Tonight() {
  static const Bulletins bulletins = BulletinsFor(RecentLog(1));
  return bulletins;
}

// A board with last night's bulletins in place and tonight's log.
void MakeNight(Board& board) {
  board.MakeStandard(RecentLog(1));
  board.Write("FILES/bull1", LastNight().plain);
  board.Write("FILES/bull1.cbs", LastNight().color);
}

void PutBackLastNight(const Board& board) {
  board.Write("FILES/bull1", LastNight().plain);
  board.Write("FILES/bull1.cbs", LastNight().color);
}

// The directory holds the two bulletins and nothing else; each is last
// night's or tonight's, and a new colour bulletin has a new plain one.
void ExpectWholePair(const Board& board, const Bulletins& last, const Bulletins& next) {
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  const std::string plain = board.Read("FILES/bull1");
  const std::string color = board.Read("FILES/bull1.cbs");
  EXPECT_TRUE(plain == last.plain || plain == next.plain);
  EXPECT_TRUE(color == last.color || color == next.color);
  if (color == next.color) {
    EXPECT_EQ(plain, next.plain) << "the pair is mixed";
  }
}

bool IsRoot() { return geteuid() == 0; }

void Must(int result, const std::string& what) {
  if (result != 0) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The board as the board's own user (nobody here) would have it.
void GiveBoardToNobody(const Board& board) {
  Must(chmod(board.Root().c_str(), 0755), "chmod root");
  for (const char* path : {"BBS", "BBS/QX.CNF", "BBS/TMLOGGER.XBS", "FILES"})
    Must(chown(board.Path(path).c_str(), Nobody, NoGroup), std::string("chown ") + path);
}

Launch AsNobody(Launch launch, std::vector<gid_t> groups = {}) {
  launch.unprivileged = true;
  launch.groups = std::move(groups);
  return launch;
}

std::string Report(const std::string& number, const std::string& location) {
  return "Runtime error " + number + " at " + location + ".\r\n";
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- 1. Stop signals.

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
    Child child(Program(HOURPLOT_FAULTS_BINARY, board, {StopAt(static_cast<int>(step))}), board.Root());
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
    Outcome run = RunToEnd(UnderStrace(Program(HOURPLOT_BINARY, board), test.injection), board);
    EXPECT_EQ(run.signal, test.number) << Describe(run);
    ExpectWholePair(board, LastNight(), Tonight());
  }
}

TEST(StopSignals, HangupIgnoredFromTheStartStaysIgnored) {
  Board board;
  MakeNight(board);
  const int firstWrite = OperationNumber(TraceOperations(board), "write text file");
  PutBackLastNight(board);
  Launch launch = Program(HOURPLOT_FAULTS_BINARY, board, {StopAt(firstWrite)});
  launch.ignoredSignals = {SIGHUP};
  Child child(launch, board.Root());
  ASSERT_TRUE(child.WaitStopped());
  child.Signal(SIGHUP);
  child.Continue();
  Outcome run = child.Wait();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.Read("FILES/bull1.cbs"), Tonight().color);
}

// ---- 2. Owner, group and permission bits.

TEST(Ownership, RootKeepsOwnerGroupAndPermissionBits) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to give files away";
  struct Case {
    uid_t owner;
    gid_t group;
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {
      {1234, 5678, 0640, 0640}, {4321, 4321, 04755, 0755}, {1000, 100, 02664, 0664}, {0, 0, 01666, 0666}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "owner " << test.owner << ":" << test.group << " mode 0" << std::oct
                                    << test.before);
    Board board;
    MakeNight(board);
    for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) {
      ASSERT_EQ(chown(board.Path(name).c_str(), test.owner, test.group), 0);
      ASSERT_EQ(chmod(board.Path(name).c_str(), test.before), 0);
    }
    Outcome run = RunToEnd(Program(HOURPLOT_BINARY, board), board);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) {
      struct stat info {};
      ASSERT_EQ(stat(board.Path(name).c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, test.owner) << name;
      EXPECT_EQ(info.st_gid, test.group) << name;
      EXPECT_EQ(info.st_mode & 07777, test.after) << name;
    }
    EXPECT_EQ(board.Read("FILES/bull1.cbs"), Tonight().color);
  }
}

// The board's user may keep a group it belongs to and nothing else; what
// it may not keep does not stop the run.
TEST(Ownership, UnprivilegedRunKeepsWhatItMay) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up another user's board";
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    std::vector<gid_t> runGroups;
    gid_t groupAfter;
  };
  const Case cases[] = {{"a group it is not in", Nobody, 0, {}, NoGroup},
                        {"another user's file in a group it is in", 4321, 1234, {1234}, 1234}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeNight(board);
    GiveBoardToNobody(board);
    for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) {
      ASSERT_EQ(chown(board.Path(name).c_str(), test.owner, test.group), 0);
      ASSERT_EQ(chmod(board.Path(name).c_str(), 0664), 0);
    }
    Outcome run = RunToEnd(AsNobody(Program(HOURPLOT_BINARY, board), test.runGroups), board);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    struct stat info {};
    ASSERT_EQ(stat(board.Path("FILES/bull1").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, Nobody);
    EXPECT_EQ(info.st_gid, test.groupAfter);
    EXPECT_EQ(info.st_mode & 07777, 0664U);
    ExpectWholePair(board, Tonight(), Tonight());
  }
}

// ---- 3. Symbolic links.

std::string ReadLink(const std::string& path) {
  char text[4096];
  ssize_t n = readlink(path.c_str(), text, sizeof text);
  return n < 0 ? "<not a link>" : std::string(text, static_cast<std::size_t>(n));
}

TEST(Links, TheFileALinkNamesIsReplacedAndTheLinkStays) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;  // files/bull1 and files/bull1.cbs as links
    const char* target;                      // where the plain bulletin's link leads
  };
  auto linkPair = [](const Board& board, const std::string& plain, const std::string& color) {
    Must(symlink(plain.c_str(), board.Path("FILES/bull1").c_str()), "symlink");
    Must(symlink(color.c_str(), board.Path("FILES/bull1.cbs").c_str()), "symlink");
  };
  const Case cases[] = {
      {"relative, into another directory",
       [&](const Board& board) {
         board.Write("archive/b1", LastNight().plain);
         board.Write("archive/b1.cbs", LastNight().color);
         linkPair(board, "../archive/b1", "../archive/b1.cbs");
       },
       "archive/b1"},
      {"absolute, through a second link",
       [&](const Board& board) {
         board.Write("archive/b1", LastNight().plain);
         board.Write("archive/b1.cbs", LastNight().color);
         Must(symlink(board.Path("archive/b1").c_str(), board.Path("archive/hop").c_str()), "symlink");
         Must(symlink("b1.cbs", board.Path("archive/hop.cbs").c_str()), "symlink");
         linkPair(board, board.Path("archive/hop"), board.Path("archive/hop.cbs"));
       },
       "archive/b1"},
      {"dangling", [&](const Board& board) { linkPair(board, "../archive/b1", "../archive/b1.cbs"); }, "archive/b1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    board.MakeStandard(RecentLog(1));
    board.MakeDirectory("archive");
    test.make(board);
    const std::string plainLink = ReadLink(board.Path("FILES/bull1"));
    Outcome run = RunToEnd(Program(HOURPLOT_BINARY, board), board);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(ReadLink(board.Path("FILES/bull1")), plainLink);
    EXPECT_NE(ReadLink(board.Path("FILES/bull1.cbs")), "<not a link>");
    EXPECT_EQ(board.Read(test.target), Tonight().plain);
    EXPECT_EQ(board.Read(std::string(test.target) + ".cbs"), Tonight().color);
    ExpectWholePair(board, Tonight(), Tonight());  // read through the links
    for (const std::string& name : board.List("archive")) EXPECT_EQ(name.find(".hourplot-"), std::string::npos);
  }
}

// A link to something that is not a file, or one the board's user planted
// towards another user's file, is not followed by a replacement.
TEST(Links, NoFileOfSomebodyElseAndNoSpecialFileIsReplaced) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;  // files/bull1, with files/bull1.cbs left alone
    int exitCode;
  };
  const Case cases[] = {
      {"a FIFO", [](const Board& board) { Must(mkfifo(board.Path("FILES/bull1").c_str(), 0644), "mkfifo"); }, 5},
      {"a link to a FIFO",
       [](const Board& board) {
         Must(mkfifo(board.Path("fifo").c_str(), 0644), "mkfifo");
         Must(symlink("../fifo", board.Path("FILES/bull1").c_str()), "symlink");
       },
       5},
      {"a link of nobody's to root's file",
       [](const Board& board) {
         board.Write("secret", "root's own\n");
         Must(symlink("../secret", board.Path("FILES/bull1").c_str()), "symlink");
         Must(lchown(board.Path("FILES/bull1").c_str(), Nobody, NoGroup), "lchown");
       },
       5},
      {"a link of nobody's to nobody's file in root's directory",
       [](const Board& board) {
         board.Write("secret", "nobody's own\n");
         Must(chown(board.Path("secret").c_str(), Nobody, NoGroup), "chown");
         Must(symlink("../secret", board.Path("FILES/bull1").c_str()), "symlink");
         Must(lchown(board.Path("FILES/bull1").c_str(), Nobody, NoGroup), "lchown");
       },
       5},
  };
  if (!IsRoot()) GTEST_SKIP() << "needs root to plant another user's link";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    board.MakeStandard(RecentLog(1));
    test.make(board);
    const std::string secret = board.Read("secret");
    Outcome run = RunToEnd(Program(HOURPLOT_BINARY, board), board);
    EXPECT_EQ(run.exitCode, test.exitCode) << Describe(run);
    if (test.exitCode != 0) {
      EXPECT_TRUE(EndsWith(run.out, Report("005", "RunChart(create)"))) << run.out;
      EXPECT_EQ(board.Read("secret"), secret);
      struct stat info {};
      ASSERT_EQ(lstat(board.Path("FILES/bull1").c_str(), &info), 0);
      EXPECT_FALSE(S_ISREG(info.st_mode));
      EXPECT_EQ(board.List("FILES"), std::vector<std::string>{"bull1"});
    } else {
      EXPECT_EQ(board.Read("secret"), Tonight().plain);
    }
  }
}

// ---- 4. Read-only bulletins.

TEST(ReadOnlyBulletin, IsAccessDeniedAtItsCreation) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up another user's board";
  struct Case {
    const char* name;
    bool unprivileged;
    mode_t mode;
  };
  const Case cases[] = {{"no write bit, run as root", false, 0444},
                        {"root's file in the board's directory, run as the board", true, 0644}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeNight(board);
    if (test.unprivileged) GiveBoardToNobody(board);
    ASSERT_EQ(chmod(board.Path("FILES/bull1").c_str(), test.mode), 0);
    Launch launch = Program(HOURPLOT_BINARY, board);
    Outcome run = RunToEnd(test.unprivileged ? AsNobody(launch) : launch, board);
    EXPECT_EQ(run.exitCode, 5) << Describe(run);
    EXPECT_TRUE(EndsWith(run.out, " output is to C:\\FILES\\bull1\r\n" + Report("005", "RunChart(create)"))) << run.out;
    ExpectWholePair(board, LastNight(), LastNight());
  }
}

// ---- 5. Special files put in place of qx.cnf or the time log.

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
    Child child(Program(HOURPLOT_FAULTS_BINARY, board, {StopAt(step)}), board.Root());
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

// ---- 6. A bulletin directory that can be written but not read.

TEST(DirectorySync, UnreadableDirectoryStillGetsBothBulletins) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up another user's board";
  Board board;
  MakeNight(board);
  GiveBoardToNobody(board);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"})
    ASSERT_EQ(chown(board.Path(name).c_str(), Nobody, NoGroup), 0);
  ASSERT_EQ(chmod(board.Path("FILES").c_str(), 0333), 0);
  Outcome run = RunToEnd(AsNobody(Program(HOURPLOT_BINARY, board)), board);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  ExpectWholePair(board, Tonight(), Tonight());
}

// ---- 7. A long command line.

// Measured in the processor time the run itself used (about 50 ms), which
// a busy machine does not stretch as it does the wall clock.
TEST(CommandTail, HundredThousandArgumentsTakeNoTime) {
  Board board;
  board.MakeStandard();
  std::vector<std::string> arguments{"bull1"};
  for (int i = 0; i < 100000; ++i) arguments.push_back("x");
  Outcome run = RunToEnd(Program(HOURPLOT_BINARY, board, {}, arguments), board);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_LT(run.cpuSeconds, 2.0);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

// ---- 8. ".." in DOS names.

TEST(DriveRoot, DotDotStopsAtTheRootOfADriveOnly) {
  struct Case {
    const char* defaultPath;  // DD= of qx.cnf
    const char* argument;
    const char* written;  // where the plain bulletin lands, from the board's root
  };
  const Case cases[] = {
      {"C:\\FILES", "..\\..\\ESCAPED", "drive/ESCAPED"},
      {"C:\\FILES", "..\\..\\..\\..\\FILES\\B", "drive/FILES/B"},
      {"C:\\..\\..\\FILES", "b", "drive/FILES/b"},
      {"C:..\\FILES", "b", "drive/FILES/b"},
      {"FILES", "..\\..\\b", "b"},  // no drive: the host's "..", from drive/
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.defaultPath << " " << test.argument);
    Board board;
    for (const char* directory : {"drive", "drive/BBS", "drive/FILES"}) board.MakeDirectory(directory);
    board.Write("drive/BBS/QX.CNF", std::string("SM=X\r\nDD=") + test.defaultPath + "\r\nLN=1\r\nLR=C:\\LAN\r\n");
    board.Write("drive/BBS/TMLOGGER.XBS", RecentLog());
    Launch launch = Program(HOURPLOT_BINARY, board, {}, {test.argument});
    launch.environment[0] = "HOURPLOT_DRIVE_C=" + board.Path("drive");
    launch.directory = board.Path("drive");
    Outcome run = RunToEnd(launch, board);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(board.Exists(test.written));
    EXPECT_TRUE(board.Exists(std::string(test.written) + ".cbs"));
    EXPECT_FALSE(board.ExistsInAnyCase("ESCAPED"));
    EXPECT_FALSE(board.ExistsInAnyCase("FILES"));
  }
}

// ---- 9. Two boards writing into one bulletin directory.

// Two boards whose qx.cnf name one bulletin directory, each with a log of
// its own (and so bulletins of its own).
struct SharedDirectory {
  Board board;
  SharedDirectory() {
    board.MakeStandard(RecentLog(0));
    board.MakeDirectory("BBS2");
    board.Write("BBS2/QX.CNF", board.Read("BBS/QX.CNF"));
    board.Write("BBS2/TMLOGGER.XBS", RecentLog(1));
  }
  Launch Run(const char* home, const char* binary = HOURPLOT_BINARY, std::vector<std::string> extra = {}) const {
    Launch launch = Program(binary, board, std::move(extra));
    launch.environment[1] = std::string("QXPATH=C:\\") + home;
    return launch;
  }
};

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

// ---- 10. A non-blocking standard output that is full for a moment.

TEST(StandardOutput, FullNonBlockingPipeIsWaitedFor) {
  Board board;
  board.MakeStandard();
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK), 0);
  std::size_t filler = 0;
  const std::string block(4096, '.');
  for (;;) {
    ssize_t n = write(pipeEnds[1], block.data(), block.size());
    if (n <= 0) break;
    filler += static_cast<std::size_t>(n);
  }
  // The pipe is drained only once the program has found it full.
  const std::string record = board.Path("run.strace");
  Launch launch = UnderStrace(Program(HOURPLOT_BINARY, board), "trace=write", record);
  launch.standardOutput = pipeEnds[1];
  Child child(launch, board.Root());
  close(pipeEnds[1]);
  EXPECT_TRUE(WaitForFailedCalls(child, record, "write", "EAGAIN", 1)) << "the output was never full";
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  Outcome run = child.Wait();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
  ASSERT_GE(bytes.size(), filler);
  EXPECT_EQ(bytes.substr(filler), HourplotBanner + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n" + Finished);
}

// ---- 11. Error numbers of the steps after the write, and interrupted writes.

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
      Child child(Program(HOURPLOT_FAULTS_BINARY, board, {StopAt(step)}), board.Root());
      ASSERT_TRUE(child.WaitStopped());
      test.change(board);
      child.Continue();
      run = child.Wait();
    } else {
      run = RunToEnd(Program(HOURPLOT_FAULTS_BINARY, board,
                             {"HOURPLOT_FAULT_AT=" + std::to_string(step), "HOURPLOT_FAULT_ERRNO=" + test.fault}),
                     board);
    }
    EXPECT_TRUE(EndsWith(run.out, "Runtime error " + std::string(test.report) + ".\r\n")) << Describe(run);
    EXPECT_EQ(run.exitCode, std::stoi(test.report));
  }
}

// strace makes a write return EINTR without writing: the console line and
// the error report (on standard error when standard output has failed) are
// written again, whole.
TEST(ErrorNumbers, InterruptedWritesAreWrittenAgain) {
  Board board;
  board.MakeStandard();
  Outcome run = RunToEnd(UnderStrace(Program(HOURPLOT_BINARY, board), "inject=write:error=EINTR:when=1"), board);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, HourplotBanner + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n" + Finished);

  // Standard output a pipe nobody reads: its first write fails (EPIPE) and
  // the report's first write is interrupted.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  Launch launch = UnderStrace(Program(HOURPLOT_BINARY, board), "inject=write:error=EINTR:when=2");
  launch.standardOutput = pipeEnds[1];
  run = RunToEnd(launch, board);
  close(pipeEnds[1]);
  EXPECT_EQ(run.exitCode, 101) << Describe(run);
  EXPECT_EQ(run.err, Report("101", "console output"));
}

// ---- 12. A long qx.cnf.

TEST(ConfigurationReads, LongFileIsReadInLargeBlocks) {
  Board board;
  board.MakeStandard();
  const std::string filler(1 << 20, 'x');  // one long line, kept to its first 80 characters
  board.Write("BBS/QX.CNF", "SM=C:\\BBS\\MSG\r\n" + filler + "\r\nDD=C:\\FILES\r\nLN=1\r\nLR=C:\\LAN\r\n");
  const std::vector<std::string> operations = TraceOperations(board);
  EXPECT_GT(OperationNumber(operations, "rename text file", 2), 0) << "the run did not finish";
  long reads = 0;
  for (const std::string& name : operations) reads += name == "read text file" ? 1 : 0;
  EXPECT_LE(reads, static_cast<long>(filler.size() / 4096 + 2));
}

}  // namespace
