// The checker beside the run on what only the Linux host has and a data
// case cannot hold: links, other owners, a sticky directory, the
// program's own files made unusable. On each board the checker's verdict
// must be the run's: its first line names the error the run stops with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/board.h"

namespace {

constexpr uid_t Stranger = 12345;  // neither root nor the board's user

bool IsRoot() { return geteuid() == 0; }

// Throws with the system's reason, so a case never runs on a board that was only half prepared.
void Must(int result, const std::string& what) {
  if (result != 0) throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The board as its own user (nobody here) has it.
void GiveBoardToNobody(const Board& board) {
  // Mode 0755 lets other users pass through the root directory, which stays the property of the
  // test's own user. Only the four entries listed change owner, and whatever a case writes
  // afterwards belongs to root.
  Must(chmod(board.Root().c_str(), 0755), "chmod root");
  for (const char* path : {"BBS", "BBS/QX.CNF", "BBS/TMLOGGER.XBS", "FILES"})
    Must(chown(board.Path(path).c_str(), Nobody, NoGroup), std::string("chown ") + path);
}

// Starts the checker and the run in the same way: the same bulletin name, fixed day, directory and
// user. A difference in their verdicts then comes from the programs alone.
Outcome RunProgram(const Board& board, const char* binary, const std::string& name, bool asNobody,
                   const std::vector<std::string>& environment) {
  Launch launch;
  launch.command = {binary, name};
  launch.environment = environment;
  std::vector<std::string> today = ChosenTodayEnvironment();
  launch.environment.insert(launch.environment.end(), today.begin(), today.end());
  launch.directory = board.Root();
  launch.unprivileged = asNobody;
  return RunToEnd(launch, board.Root());
}

struct Case {
  const char* name;
  bool asNobody;
  // This is 1 where a set-up check fails and RunChart returns with RunOk false, and 3 or 5 where
  // the run stops with that runtime error.
  int runExit;
  const char* firstLine;  // what the checker's first line must hold
};

// Each board is the standard one with one thing changed.
void Prepare(Board& board, const std::string& name) {
  // The case name picks the change below. A name that matches no branch leaves the standard board
  // as it is, so the names here and in the table must stay the same.
  board.MakeStandard();
  if (name == "bulletin is a link loop") {
    // The target is relative to FILES, so the link points at itself and following it never ends.
    Must(symlink("bull1", board.Path("FILES/bull1").c_str()), "symlink");
  } else if (name == "time log is a link loop") {
    // symlink does not replace an existing name, so the real file has to go first.
    Must(unlink(board.Path("BBS/TMLOGGER.XBS").c_str()), "unlink");
    Must(symlink("TMLOGGER.XBS", board.Path("BBS/TMLOGGER.XBS").c_str()), "symlink");
  } else if (name == "qx.cnf is a link loop") {
    Must(unlink(board.Path("BBS/QX.CNF").c_str()), "unlink");
    Must(symlink("QX.CNF", board.Path("BBS/QX.CNF").c_str()), "symlink");
  } else if (name == "home is a link loop") {
    Must(symlink("NODE", board.Path("NODE").c_str()), "symlink");
  } else if (name == "bulletin is the board user's link to a root file") {
    // The board is given away before secret is written, so secret remains root's. lchown changes
    // the owner of the link itself, where chown would follow it and give the target away. This
    // case runs as root, and the expected stop with 5 holds even though root owns the target.
    GiveBoardToNobody(board);
    board.Write("secret", "root's own\r\n");
    Must(symlink("../secret", board.Path("FILES/bull1").c_str()), "symlink");
    Must(lchown(board.Path("FILES/bull1").c_str(), Nobody, NoGroup), "lchown");
  } else if (name == "root's lock file in the board user's directory") {
    // The lock file is written after the board is given away, so root owns it. With mode 0644 the
    // board's user can read it but not write to it.
    GiveBoardToNobody(board);
    board.Write("FILES/.hourplot.lock", "");
    Must(chmod(board.Path("FILES/.hourplot.lock").c_str(), 0644), "chmod");
  } else if (name == "another user's bulletin in a sticky directory") {
    // FILES goes back to root with the sticky bit set: anyone may create files in it, but an
    // ordinary user may rename or remove only their own. The bulletin is open to all for writing,
    // so it is the ownership, not the file mode, that this case puts in the way.
    GiveBoardToNobody(board);
    Must(chown(board.Path("FILES").c_str(), 0, 0), "chown");
    Must(chmod(board.Path("FILES").c_str(), 01777), "chmod");
    board.Write("FILES/bull1", "last night's\r\n");
    Must(chown(board.Path("FILES/bull1").c_str(), Stranger, Stranger), "chown");
    Must(chmod(board.Path("FILES/bull1").c_str(), 0666), "chmod");
  } else if (name == "another user's temporary file in a sticky directory") {
    // The same kind of directory, but the stranger's file now has the name .hourplot-new, so the
    // board's user can neither remove nor rename it.
    GiveBoardToNobody(board);
    Must(chown(board.Path("FILES").c_str(), 0, 0), "chown");
    Must(chmod(board.Path("FILES").c_str(), 01777), "chmod");
    board.Write("FILES/.hourplot-new", "cut off");
    Must(chown(board.Path("FILES/.hourplot-new").c_str(), Stranger, Stranger), "chown");
  }
}

TEST(CheckerBesideTheRun, LinksOwnersAndTheProgramsOwnFiles) {
  // Only root may give files to other users.
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up other owners";
  const Case cases[] = {
      {"bulletin is a link loop", false, 3,
       "HOURPLOT CRITICAL - bulletin C:\\FILES\\bull1 is a loop of links: a run stops with Runtime error 003"},
      {"time log is a link loop", false, 1, "HOURPLOT CRITICAL - C:\\BBS\\tmlogger.xbs is a loop of links"},
      {"qx.cnf is a link loop", false, 1, "HOURPLOT CRITICAL - C:\\BBS\\qx.cnf is a loop of links"},
      {"home is a link loop", false, 1, "HOURPLOT CRITICAL - home directory C:\\NODE is a loop of links"},
      {"bulletin is the board user's link to a root file", false, 5,
       "HOURPLOT CRITICAL - bulletin C:\\FILES\\bull1 cannot be reached by the running user: a run stops with Runtime error 005"},
      {"root's lock file in the board user's directory", true, 5,
       "HOURPLOT CRITICAL - .hourplot.lock in the bulletin's directory is in a run's way: a run stops with Runtime error 005; chown"},
      {"another user's bulletin in a sticky directory", true, 5,
       "HOURPLOT CRITICAL - bulletin C:\\FILES\\bull1 belongs to another user in a sticky directory"},
      {"another user's temporary file in a sticky directory", true, 5,
       "HOURPLOT CRITICAL - .hourplot-new in the bulletin's directory is in a run's way: a run stops with Runtime error 005"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets a new board, so no link or owner is left over from the one before.
    Board board;
    Prepare(board, test.name);
    std::vector<std::string> environment = board.StandardEnvironment();
    // QXPATH is the last entry of the standard environment, so back() replaces just that and keeps
    // the drive mapping.
    if (std::string(test.name) == "home is a link loop") environment.back() = "QXPATH=C:\\NODE";
    // The checker goes first, so it judges the board as the run is about to find it, before the
    // run can change anything.
    Outcome check = RunProgram(board, HOURPLOT_CHECK_BINARY, "bull1", test.asNobody, environment);
    EXPECT_EQ(check.exitCode, 2) << Describe(check);
    // rfind from position 0 matches only at the very start, so the table may give just the
    // beginning of the line.
    EXPECT_EQ(check.out.rfind(test.firstLine, 0), 0U) << check.out;
    Outcome run = RunProgram(board, HOURPLOT_BINARY, "bull1", test.asNobody, environment);
    EXPECT_EQ(run.exitCode, test.runExit) << Describe(run);
  }
}

}  // namespace
