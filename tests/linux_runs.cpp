/*
 * Sets up boards, launches and expected texts for the tests of the Linux host. A test fills a
 * Board, gets a Launch from Program, may change it with AsNobody or UnderStrace, and passes it to
 * RunToEnd. The bulletins are then compared with LastNight and Tonight, which are themselves the
 * output of runs on boards of their own. Set-up that fails throws through Must, so a test does not
 * go on with a half-made board.
 */
#include "tests/linux_runs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

const std::string Finished = "\r\n finished OK , exit with error level = 0 \r\n\r\n";

std::string GoodRun() { return HourplotBanner + " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n" + Finished; }

Launch Program(const Board& board, std::vector<std::string> extraEnvironment, const char* binary,
               std::vector<std::string> arguments) {
  Launch launch;
  launch.command.push_back(binary);
  launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
  // The standard entries have to come first, because callers replace some by position:
  // SharedDirectory::Run overwrites entry 1, QXPATH, and other tests entry 0, the path of drive C.
  launch.environment = board.StandardEnvironment();
  launch.environment.insert(launch.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  for (const std::string& entry : ChosenTodayEnvironment()) launch.environment.push_back(entry);
  launch.directory = board.Root();
  return launch;
}

Outcome RunToEnd(const Launch& launch) { return RunToEnd(launch, ReachableScratch()); }

Launch UnderStrace(Launch launch, const std::string& expression, const std::string& output) {
  launch.command.insert(launch.command.begin(), {"strace", "-qq", "-o", output, "-e", expression});
  // LeakSanitizer cannot work in a process that strace is tracing, so its check is turned off for
  // this run.
  for (std::string& entry : launch.environment)
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":detect_leaks=0";
  return launch;
}

long CountCalls(const std::string& record, const std::string& call, const std::vector<std::string>& parts) {
  long count = 0;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    // The name must open the line and be followed by the bracket, so that "open" does not count an
    // "openat(" line. The parts may stand anywhere, in any order.
    bool all = line.rfind(call + "(", 0) == 0;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    count += all ? 1 : 0;
  }
  return count;
}

bool WaitForFailedCalls(Child& child, const std::string& record, const std::string& call, const std::string& error,
                        int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(HangGuardSeconds);
  while (!child.Ended() && std::chrono::steady_clock::now() < deadline) {
    // The record is read afresh each time, so the count covers all calls since the start. The
    // space after the error name makes it match as a whole word.
    if (CountCalls(ReadWholeFile(record), call, {" = -1 " + error + " "}) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The traced run does its work for real and leaves new bulletins on the board; a test that needs
// the earlier state must restore it before the next run.
std::vector<std::string> TraceOperations(const Board& board, std::vector<std::string> arguments) {
  return TracedOperations(
      RunToEnd(Program(board, {"HOURPLOT_FAULT_TRACE=1"}, HOURPLOT_FAULTS_BINARY, std::move(arguments))).err);
}

std::string StopAt(int operation) { return "HOURPLOT_FAULT_STOP_AT=" + std::to_string(operation); }

bool IsRoot() { return geteuid() == 0; }

void Must(int result, const std::string& what) {
  if (result != 0) throw std::runtime_error(what + ": " + std::strerror(errno));
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Report(const std::string& number, const std::string& location) {
  return "Runtime error " + number + " at " + location + ".\r\n";
}

std::string ReadLink(const std::string& path) {
  char text[4096];
  const ssize_t n = readlink(path.c_str(), text, sizeof text);
  // The text from readlink has no closing zero, so its length is given. A missing name also yields
  // "<not a link>".
  return n < 0 ? "<not a link>" : std::string(text, static_cast<std::size_t>(n));
}

Launch AsNobody(Launch launch, std::vector<gid_t> groups) {
  launch.unprivileged = true;
  launch.groups = std::move(groups);
  return launch;
}

void GiveBoardToNobody(const Board& board) {
  Must(chmod(board.Root().c_str(), 0755), "chmod root");
  // The bulletins are left out and keep their owner, which ReadOnlyBulletin relies on. A path that
  // does not exist yet throws, so the board must be made first.
  for (const char* path : {"BBS", "BBS/QX.CNF", "BBS/TMLOGGER.XBS", "FILES"})
    Must(chown(board.Path(path).c_str(), Nobody, NoGroup), std::string("chown ") + path);
}

void MakeBoardOfNobody(Board& board) {
  board.MakeStandard(RecentLog(1));
  GiveBoardToNobody(board);
  // Owning the root directory lets nobody rename FILES or BBS and put links in their place;
  // secret, made afterwards, stays root's.
  Must(chown(board.Root().c_str(), Nobody, NoGroup), "chown root");
  board.MakeDirectory("secret");
  Must(chmod(board.Path("secret").c_str(), 0700), "chmod");
}

void LinkOfNobody(const Board& board, const std::string& target, const std::string& name) {
  Must(symlink(target.c_str(), board.Path(name).c_str()), "symlink");
  // A plain chown would follow the link and give away its target instead.
  Must(lchown(board.Path(name).c_str(), Nobody, NoGroup), "lchown");
}

namespace {
// What a good run writes for a log, on a board of its own.
Bulletins BulletinsFor(const std::string& log) {
  Board board;
  board.MakeStandard(log);
  Outcome run = RunToEnd(Program(board));
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  return {board.Read("FILES/bull1"), board.Read("FILES/bull1.cbs")};
}
}  // namespace

const Bulletins& LastNight() {
  // Made by the first caller and kept for the whole process, so later tests compare against the
  // same texts without another run.
  static const Bulletins bulletins = BulletinsFor(RecentLog(0));
  return bulletins;
}

const Bulletins& Tonight() {
  static const Bulletins bulletins = BulletinsFor(RecentLog(1));
  return bulletins;
}

void MakeNight(Board& board) {
  board.MakeStandard(RecentLog(1));
  PutBackLastNight(board);
}

void PutBackLastNight(const Board& board) {
  board.Write("FILES/bull1", LastNight().plain);
  board.Write("FILES/bull1.cbs", LastNight().color);
}

void ExpectWholePair(const Board& board, const Bulletins& last, const Bulletins& next) {
  EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  const std::string plain = board.Read("FILES/bull1");
  const std::string color = board.Read("FILES/bull1.cbs");
  EXPECT_TRUE(plain == last.plain || plain == next.plain);
  EXPECT_TRUE(color == last.color || color == next.color);
  // The plain bulletin is expected to be replaced first: new plain with old color is a run cut
  // short between the two and passes, while old plain with new color fails.
  if (color == next.color) {
    EXPECT_EQ(plain, next.plain) << "the pair is mixed";
  }
}

SharedDirectory::SharedDirectory() {
  board.MakeStandard(RecentLog(0));
  board.MakeDirectory("BBS2");
  board.Write("BBS2/QX.CNF", board.Read("BBS/QX.CNF"));
  // Both homes have the same settings and so write to the same FILES, but their logs differ, which
  // lets the texts show whose run wrote them.
  board.Write("BBS2/TMLOGGER.XBS", RecentLog(1));
}

Launch SharedDirectory::Run(const char* home, const char* binary, std::vector<std::string> extra) const {
  Launch launch = Program(board, std::move(extra), binary);
  launch.environment[1] = std::string("QXPATH=C:\\") + home;
  return launch;
}
