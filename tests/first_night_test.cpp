// A sysop's first nights on Linux: a first run by hand as root must leave
// bulletins the board's own user replaces from then on, and no bulletin
// name, link or hard link may make a run write over the time log or
// qx.cnf it has just read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/board.h"
#include "tests/launch.h"

namespace {

Launch Hourplot(const Board& board, bool unprivileged = false) {
  Launch launch;
  launch.command = {HOURPLOT_BINARY, "bull1"};
  launch.environment = board.StandardEnvironment();
  for (const std::string& entry : ChosenTodayEnvironment()) launch.environment.push_back(entry);
  launch.directory = board.Root();
  launch.unprivileged = unprivileged;
  return launch;
}

void Must(int result, const std::string& what) {
  if (result != 0) throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct stat StatOf(const Board& board, const std::string& name) {
  struct stat info {};
  Must(stat(board.Path(name).c_str(), &info), "stat " + name);
  return info;
}

// Whatever umask the sysop's shell has, the board's user must be able to
// replace what the first run made: the bulletins are the directory
// owner's, with 0666 less the umask, as a DOS program's create gives.
TEST(FirstNight, ARootRunLeavesBulletinsTheBoardsUserReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the first run here is root's, on a board of another user";
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
    Board board;
    board.MakeStandard(RecentLog(0));
    Must(chmod(board.Root().c_str(), 0755), "chmod root");
    for (const char* path : {"BBS", "BBS/QX.CNF", "BBS/TMLOGGER.XBS", "FILES"})
      Must(chown(board.Path(path).c_str(), Nobody, NoGroup), std::string("chown ") + path);

    const mode_t before = umask(mask);
    Outcome first = RunToEnd(Hourplot(board), board.Root());
    umask(before);
    ASSERT_EQ(first.exitCode, 0) << Describe(first);
    for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) {
      const struct stat info = StatOf(board, name);
      EXPECT_EQ(info.st_uid, Nobody) << name;
      EXPECT_EQ(info.st_gid, NoGroup) << name;
      EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << name;
    }

    // The next night, from the board user's cron: tonight's pair replaces it.
    board.Write("BBS/TMLOGGER.XBS", RecentLog(1));
    Must(chown(board.Path("BBS/TMLOGGER.XBS").c_str(), Nobody, NoGroup), "chown log");
    const std::string lastNight = board.Read("FILES/bull1.cbs");
    Outcome next = RunToEnd(Hourplot(board, true), board.Root());
    ASSERT_EQ(next.exitCode, 0) << Describe(next);
    EXPECT_NE(board.Read("FILES/bull1.cbs"), lastNight);
    EXPECT_EQ(board.List("FILES"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  }
}

// What only Linux can make of the names (the data cases spell the names
// themselves on every host): a link or a hard link from a bulletin to an
// input. Either bulletin, the colour one too, stops the run before the
// plain one is begun.
TEST(FirstNight, NoBulletinReplacesAnInputOfTheRun) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;
    std::vector<std::string> bulletins;  // what FILES holds, before and after
  };
  const Case cases[] = {
      {"the colour bulletin a link to the time log",
       [](const Board& board) {
         Must(symlink("../BBS/TMLOGGER.XBS", board.Path("FILES/bull1.cbs").c_str()), "symlink");
       },
       {"bull1.cbs"}},
      {"the plain bulletin a hard link of qx.cnf",
       [](const Board& board) {
         Must(link(board.Path("BBS/QX.CNF").c_str(), board.Path("FILES/bull1").c_str()), "link");
       },
       {"bull1"}},
      {"the plain bulletin a link to the time log by a longer way",
       [](const Board& board) {
         Must(symlink("../FILES/../BBS/TMLOGGER.XBS", board.Path("FILES/bull1").c_str()), "symlink");
       },
       {"bull1"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    board.MakeStandard(RecentLog(1));
    test.make(board);
    const std::string log = board.Read("BBS/TMLOGGER.XBS");
    const std::string config = board.Read("BBS/QX.CNF");
    Outcome run = RunToEnd(Hourplot(board), board.Root());
    EXPECT_EQ(run.exitCode, 5) << Describe(run);
    EXPECT_EQ(run.out, HourplotBanner +
                           " 13 days found.\r\n output is to C:\\FILES\\bull1\r\n"
                           "Runtime error 005 at RunChart(create).\r\n");
    EXPECT_EQ(board.Read("BBS/TMLOGGER.XBS"), log);
    EXPECT_EQ(board.Read("BBS/QX.CNF"), config);
    EXPECT_EQ(board.List("FILES"), test.bulletins);
  }
}

}  // namespace
