// The Linux host's zone file, environment, standard output and system
// calls: crafted zone files still give the date, no entry ends the
// environment early, a terminal is not steered by the board's bytes, and a
// run makes the calls it needs, no more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "tests/linux_runs.h"
#include "tests/seams.h"

namespace {

// ---- Zone files.

// The launch in a mount namespace of its own, zoneFile bind-mounted over
// /etc/localtime there.
Launch WithZoneFile(Launch launch, const std::string& zoneFile) {
  launch.command.insert(launch.command.begin(), {"unshare", "-m", "--propagation", "private", "sh", "-c",
                                                 "mount --bind \"$0\" /etc/localtime && exec \"$@\"", zoneFile});
  return launch;
}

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
      Must(mkfifo(zone.c_str(), 0644), "mkfifo");
    } else {
      board.Write("zone", test.bytes);
    }
    Launch launch = Program(board);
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

// ---- The environment.

// An entry of 64 KiB or more is one entry like any other: the QXPATH
// after it is the one read, not the one before.
TEST(Environment, AnEntryOfAnyLengthLeavesTheEntriesAfterItRead) {
  for (const std::size_t length : {65535U, 65536U, 131071U}) {
    SCOPED_TRACE(testing::Message() << "an entry of " << length << " bytes");
    Board board;
    board.MakeStandard(RecentLog(1));
    Launch launch = Program(board);
    const std::string qxpath = launch.environment[1];
    launch.environment[1] = "QXPATH=C:\\NOWHERE";
    launch.environment.push_back("LONG=" + std::string(length - 5, 'x'));
    launch.environment.push_back(qxpath);
    const Outcome run = RunToEnd(launch);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, GoodRun());
  }
}

// ---- Standard output.

// A qx.cnf whose DD= holds a terminal's control sequences (a title, a
// screen erase): on a terminal they are shown as ^X, to a pipe they go as
// they are.
TEST(StandardOutput, ControlBytesFromTheBoardAreShownOnATerminalOnly) {
  Board board;
  board.MakeStandard(RecentLog(1));
  board.Write("BBS/QX.CNF", "SM=C:\\BBS\r\nDD=C:\\F\x1b]0;x\x07\x1b[2J\r\nLN=1\r\nLR=C:\\LAN\r\n");
  const std::string line = " output is to C:\\F";
  const Outcome piped = RunToEnd(Program(board));
  EXPECT_NE(piped.out.find(line + "\x1b]0;X\x07\x1b[2J\\bull1\r\n"), std::string::npos) << piped.out;

  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(side, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(side, TCSANOW, &raw), 0);
  Launch launch = Program(board);
  launch.standardOutput = side;
  Child child(launch, ReachableScratch());
  close(side);
  std::string shown;
  char chunk[4096];
  for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<std::size_t>(n));
  close(terminal);
  const Outcome run = child.Wait();
  EXPECT_EQ(run.exitCode, piped.exitCode) << Describe(run);
  EXPECT_NE(shown.find(line + "^[]0;X^G^[[2J\\bull1\r\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
}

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
  Launch launch = UnderStrace(Program(board), "trace=write", record);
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

// strace makes a write return EINTR without writing: the console line and
// the error report (on standard error when standard output has failed) are
// written again, whole.
TEST(StandardOutput, InterruptedWritesAreWrittenAgain) {
  Board board;
  board.MakeStandard();
  Outcome run = RunToEnd(UnderStrace(Program(board), "inject=write:error=EINTR:when=1"));
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, HourplotBanner + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n" + Finished);

  // Standard output a pipe nobody reads: its first write fails (EPIPE) and
  // the report's first write is interrupted.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  Launch launch = UnderStrace(Program(board), "inject=write:error=EINTR:when=2");
  launch.standardOutput = pipeEnds[1];
  run = RunToEnd(launch);
  close(pipeEnds[1]);
  EXPECT_EQ(run.exitCode, 101) << Describe(run);
  EXPECT_EQ(run.err, Report("101", "console output"));
}

// ---- The system calls of a run.

// One positioned read per record and no seek, one write per bulletin,
// three syncs on ext4 (the two bulletins' and one of their directory; where
// that does not make a rename last, as on vfat, each bulletin's again after
// its rename: durable_rename_test.cpp), and one
// listing of the bulletin directory for each new bulletin's spelling
// (a read, and the read that finds the end), however often it is looked at.
TEST(SystemCalls, OnePreadPerRecordOneWritePerBulletinOneDirectorySync) {
  Board board;
  board.MakeStandard(RecentLog(1));
  const std::string trace = board.Path("trace");
  Outcome run = RunToEnd(UnderStrace(Program(board), "trace=lseek,pread64,fsync,getdents64", trace));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string calls = board.Read("trace");
  EXPECT_EQ(CountCalls(calls, "pread64", {", 725, "}), 14) << calls;
  EXPECT_EQ(CountCalls(calls, "lseek", {"SEEK_SET"}), CountCalls(calls, "lseek", {", 0, SEEK_SET"})) << calls;
  struct statfs where {};
  if (statfs(board.Path("FILES").c_str(), &where) == 0 && where.f_type == 0xEF53) {
    EXPECT_EQ(CountCalls(calls, "fsync"), 3) << calls;
  }
  EXPECT_EQ(CountCalls(calls, "getdents64"), 4) << calls;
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
  Outcome failed = RunToEnd(Program(board,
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

// Measured in the processor time the run itself used (about 50 ms), which
// a busy machine does not stretch as it does the wall clock.
TEST(CommandTail, HundredThousandArgumentsTakeNoTime) {
  Board board;
  board.MakeStandard();
  std::vector<std::string> arguments{"bull1"};
  for (int i = 0; i < 100000; ++i) arguments.push_back("x");
  Outcome run = RunToEnd(Program(board, {}, HOURPLOT_BINARY, arguments));
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_LT(run.cpuSeconds, 2.0);
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
}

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
