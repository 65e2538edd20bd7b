// The Linux host against links and moved directories at every level of a
// name, the drive's own path included: a run as root is steered by no link
// or directory the board's user plants or swaps in.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <iostream>

#include "tests/linux_runs.h"

namespace {

// ---- Links at the bulletin.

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
    Outcome run = RunToEnd(Program(board));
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
// towards another user's file, is not followed by a replacement; nor is a
// chain whose foreign links belong to two users, nor one into a directory
// the link's owner may not write.
TEST(Links, NoFileOfSomebodyElseAndNoSpecialFileIsReplaced) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> make;  // FILES/bull1, with FILES/bull1.cbs left alone
    const char* secret;                      // the file the link leads to
    int exitCode;
  };
  auto fileOf = [](const Board& board, const std::string& path, uid_t owner) {
    board.Write(path, "somebody's own\n");
    Must(chown(board.Path(path).c_str(), owner, owner), "chown");
  };
  auto directoryOf = [](const Board& board, const std::string& path, uid_t owner) {
    board.MakeDirectory(path);
    Must(chown(board.Path(path).c_str(), owner, owner), "chown");
  };
  const Case cases[] = {
      {"a FIFO", [](const Board& board) { Must(mkfifo(board.Path("FILES/bull1").c_str(), 0644), "mkfifo"); }, "", 5},
      {"a link to a FIFO",
       [](const Board& board) {
         Must(mkfifo(board.Path("fifo").c_str(), 0644), "mkfifo");
         Must(symlink("../fifo", board.Path("FILES/bull1").c_str()), "symlink");
       },
       "", 5},
      {"a link of nobody's to root's file",
       [&](const Board& board) {
         fileOf(board, "secret", 0);
         LinkOfNobody(board, "../secret", "FILES/bull1");
       },
       "secret", 5},
      {"a link of nobody's to nobody's file in root's directory",
       [&](const Board& board) {
         fileOf(board, "secret", Nobody);
         LinkOfNobody(board, "../secret", "FILES/bull1");
       },
       "secret", 5},
      {"a link of nobody's to nobody's file in nobody's directory",
       [&](const Board& board) {
         directoryOf(board, "theirs", Nobody);
         fileOf(board, "theirs/secret", Nobody);
         LinkOfNobody(board, "../theirs/secret", "FILES/bull1");
       },
       "theirs/secret", 0},
      {"nobody's link to another user's link to that user's file",
       [&](const Board& board) {
         directoryOf(board, "other", 4321);
         fileOf(board, "other/secret", 4321);
         Must(symlink("secret", board.Path("other/hop").c_str()), "symlink");
         Must(lchown(board.Path("other/hop").c_str(), 4321, 4321), "lchown");
         LinkOfNobody(board, "../other/hop", "FILES/bull1");
       },
       "other/secret", 5},
  };
  if (!IsRoot()) GTEST_SKIP() << "needs root to plant another user's link";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    board.MakeStandard(RecentLog(1));
    test.make(board);
    const std::string secret = *test.secret == '\0' ? "" : board.Read(test.secret);
    Outcome run = RunToEnd(Program(board));
    EXPECT_EQ(run.exitCode, test.exitCode) << Describe(run);
    if (test.exitCode != 0) {
      EXPECT_TRUE(EndsWith(run.out, Report("005", "RunChart(create)"))) << run.out;
      if (*test.secret != '\0') {
        EXPECT_EQ(board.Read(test.secret), secret);
      }
      struct stat info {};
      ASSERT_EQ(lstat(board.Path("FILES/bull1").c_str(), &info), 0);
      EXPECT_FALSE(S_ISREG(info.st_mode));
      EXPECT_EQ(board.List("FILES"), std::vector<std::string>{"bull1"});
    } else {
      EXPECT_EQ(board.Read(test.secret), Tonight().plain);
    }
  }
}

// ---- Links and moves at the directories.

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
      Must(rename(board.Path(level + "/" + name).c_str(), board.Path(std::string(test.target) + "/" + name).c_str()),
           "rename");
    Must(rmdir(board.Path(level).c_str()), "rmdir");
    if (test.nobodysTarget) Must(chown(board.Path(test.target).c_str(), Nobody, NoGroup), "chown");
    if (test.rootsLink) {
      Must(symlink(board.Path(test.target).c_str(), board.Path(level).c_str()), "symlink");
    } else {
      LinkOfNobody(board, board.Path(test.target), level);
    }
    Outcome run = RunToEnd(Program(board));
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

// The board's user swaps a directory of theirs and a link to root's
// directory back and forth (RENAME_EXCHANGE) while root runs again and
// again: at the bulletin directory, and at a level of the drive's own
// path. No run writes, leaves or removes anything in root's directory.
TEST(DirectoryLinks, ADirectorySwappedInALoopNeverRedirectsARootRun) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to run against the board user's swaps";
  for (const bool driveLevel : {false, true}) {
    SCOPED_TRACE(driveLevel ? "a level of the drive's path" : "the bulletin directory");
    Board board;
    MakeBoardOfNobody(board);
    Launch launch = Program(board);
    std::string swapped = board.Path("FILES");
    if (driveLevel) {
      // The drive is home/drive, nobody's; root's copy of the board is secret.
      board.MakeDirectory("home");
      Must(rename(board.Path("BBS").c_str(), board.Path("home/BBS").c_str()), "rename");
      Must(rename(board.Path("FILES").c_str(), board.Path("home/FILES").c_str()), "rename");
      Must(chown(board.Path("home").c_str(), Nobody, NoGroup), "chown");
      board.MakeDirectory("secret/BBS");
      board.MakeDirectory("secret/FILES");
      board.Write("secret/BBS/QX.CNF", board.Read("home/BBS/QX.CNF"));
      board.Write("secret/BBS/TMLOGGER.XBS", RecentLog(1));
      launch.environment[0] = "HOURPLOT_DRIVE_C=" + board.Path("home");
      swapped = board.Path("home");
    }
    LinkOfNobody(board, board.Path("secret"), "decoy");
    board.Write("secret/keep", "root's own\n");
    const std::vector<std::string> secret = board.List("secret");
    int ready[2];
    Must(pipe(ready), "pipe");
    const pid_t swapper = fork();
    if (swapper == 0) {
      close(ready[0]);
      if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) _exit(1);
      const std::string decoy = board.Path("decoy");
      bool told = false;
      for (;;) {
        if (syscall(SYS_renameat2, AT_FDCWD, swapped.c_str(), AT_FDCWD, decoy.c_str(), 2 /* RENAME_EXCHANGE */) != 0)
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
      Outcome run = RunToEnd(launch);
      EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 5 || run.exitCode == 3 || run.exitCode == 1) << Describe(run);
      written += run.exitCode == 0 ? 1 : 0;
      if (board.List("secret") != secret || !board.List("secret/FILES").empty()) break;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    if (!swapping) GTEST_SKIP() << "this file system cannot exchange two names";
    EXPECT_EQ(board.List("secret"), secret);
    EXPECT_FALSE(board.Exists("secret/.hourplot.lock"));
    if (driveLevel) {
      EXPECT_EQ(board.List("secret/FILES"), std::vector<std::string>{});
    }
    EXPECT_EQ(board.Read("secret/keep"), "root's own\n");
    std::cout << written << " of the runs wrote their bulletins\n";
  }
}

// A directory moved away while a run writes into it: the run goes on in
// the directory it opened, by its handle, and the bulletins are there.
TEST(DirectoryLinks, ADirectoryMovedDuringTheRunGetsTheBulletins) {
  Board board;
  board.MakeStandard(RecentLog(1));
  const int rename = OperationNumber(TraceOperations(board), "rename text file");
  ASSERT_GT(rename, 0);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) Must(unlink(board.Path(name).c_str()), "unlink");
  Child child(Program(board, {"HOURPLOT_FAULT_STOP_AT=" + std::to_string(rename)}, HOURPLOT_FAULTS_BINARY),
              ReachableScratch());
  ASSERT_TRUE(child.WaitStopped());
  Must(::rename(board.Path("FILES").c_str(), board.Path("moved").c_str()), "rename");
  child.Continue();
  Outcome run = child.Wait();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(board.List("moved"), (std::vector<std::string>{"bull1", "bull1.cbs"}));
  EXPECT_FALSE(board.Exists("FILES"));
}

// ---- The drive.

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
    Launch launch = Program(board, {}, HOURPLOT_BINARY, {test.argument});
    launch.environment[0] = "HOURPLOT_DRIVE_C=" + board.Path("drive");
    launch.directory = board.Path("drive");
    Outcome run = RunToEnd(launch);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(board.Exists(test.written));
    EXPECT_TRUE(board.Exists(std::string(test.written) + ".cbs"));
    EXPECT_FALSE(board.ExistsInAnyCase("ESCAPED"));
    EXPECT_FALSE(board.ExistsInAnyCase("FILES"));
  }
}

// The board's user replaces a level above a drive (its home holds the
// emulator's drive, often) with a link: a root run follows a link of
// theirs only to what they own, and the checker does not call it fine.
// Drive D: is home/dosemu/drive, home/dosemu the link, as ~/.dosemu.
TEST(DriveRoot, TheDrivesOwnPathFollowsTheBoardUsersLinksOnlyToTheirOwn) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to plant the board user's links";
  struct Case {
    const char* name;
    const char* target;  // the directory home/dosemu leads to, from the board's root
    bool throughProc;    // the link's text goes through /proc/PID/root
    bool rootsLink;
    int exitCode;
  };
  const Case cases[] = {
      {"nobody's link to root's directory", "secret", false, false, 5},
      {"nobody's link through /proc to root's directory", "secret", true, false, 5},
      {"nobody's link to nobody's directory", "theirs", false, false, 0},
      {"root's own link, anywhere", "secret", false, true, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeBoardOfNobody(board);
    const std::string target = test.target;
    if (!board.Exists(target)) board.MakeDirectory(target);
    board.MakeDirectory(target + "/drive");
    Must(rename(board.Path("FILES").c_str(), board.Path(target + "/drive/FILES").c_str()), "rename");
    if (target == "theirs")
      for (const char* level : {"theirs", "theirs/drive"})
        Must(chown(board.Path(level).c_str(), Nobody, NoGroup), "chown");
    board.MakeDirectory("home");
    Must(chown(board.Path("home").c_str(), Nobody, NoGroup), "chown");
    const std::string text =
        (test.throughProc ? "/proc/" + std::to_string(getpid()) + "/root" : "") + board.Path(target);
    if (test.rootsLink) {
      Must(symlink(text.c_str(), board.Path("home/dosemu").c_str()), "symlink");
    } else {
      LinkOfNobody(board, text, "home/dosemu");
    }
    board.Write("BBS/QX.CNF", "SM=C:\\BBS\r\nDD=D:\\FILES\r\nLN=1\r\nLR=C:\\LAN\r\n");
    Launch launch = Program(board, {"HOURPLOT_DRIVE_D=" + board.Path("home/dosemu/drive")});
    // Where the kernel has no openat2, the walk alone does it.
    for (const bool withoutOpenat2 : {false, true}) {
      SCOPED_TRACE(withoutOpenat2 ? "openat2 missing" : "openat2 there");
      const Outcome run = RunToEnd(withoutOpenat2 ? UnderStrace(launch, "inject=openat2:error=ENOSYS") : launch);
      EXPECT_EQ(run.exitCode, test.exitCode) << Describe(run);
      if (test.exitCode == 5) {
        EXPECT_TRUE(EndsWith(run.out, " output is to D:\\FILES\\bull1\r\n" + Report("005", "RunChart(create)")))
            << run.out;
      }
    }
    EXPECT_EQ(board.List(target + "/drive/FILES").size(), test.exitCode == 0 ? 2U : 0U);
    EXPECT_EQ(board.Exists(target + "/drive/FILES/.hourplot.lock"), test.exitCode == 0);
    launch.command[0] = HOURPLOT_CHECK_BINARY;
    const Outcome checked = RunToEnd(launch);
    if (test.exitCode == 5) {
      // It names the level: the link in the drive's own path, and the variable.
      EXPECT_EQ(checked.exitCode, 2) << "the checker calls it fine: " << Describe(checked);
      EXPECT_NE(checked.out.find(board.Path("home/dosemu") + ", a symbolic link in"), std::string::npos) << checked.out;
      EXPECT_NE(checked.out.find("HOURPLOT_DRIVE_D's own path"), std::string::npos) << checked.out;
    }
  }
}

}  // namespace
