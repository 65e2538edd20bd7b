// The Linux host and the bulletins' owners and modes: what a root run
// and the board's own user keep, what they may not write, and the sticky
// rule of a directory of everybody's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/linux_runs.h"

namespace {

// Root can give a file to anyone, so owner and group must come back on the new bulletins. Of the
// mode only the nine permission bits do: 04755 returns as 0755, 02664 as 0664.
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
      // The mode is set after the owner, since chown may clear the set-user-ID bit and the 04755
      // row would then start at 0755.
      ASSERT_EQ(chmod(board.Path(name).c_str(), test.before), 0);
    }
    Outcome run = RunToEnd(Program(board));
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) {
      struct stat info {};
      ASSERT_EQ(stat(board.Path(name).c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, test.owner) << name;
      EXPECT_EQ(info.st_gid, test.group) << name;
      EXPECT_EQ(info.st_mode & 07777, test.after) << name;
    }
    // Files the run had left alone would keep owner and group as well; tonight's text shows they
    // were written.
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
  // In the first row the new file cannot be given group 0 and ends in NoGroup. In the second
  // nobody cannot give the file back to 4321 and becomes its owner, while group 1234 stays because
  // the run is in it.
  const Case cases[] = {{"a group it is not in", Nobody, 0, {}, NoGroup},
                        {"another user's file in a group it is in", 4321, 1234, {1234}, 1234}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board board;
    MakeNight(board);
    GiveBoardToNobody(board);
    for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"}) {
      ASSERT_EQ(chown(board.Path(name).c_str(), test.owner, test.group), 0);
      // The right to write comes from the owner bits in the first row and from the group bits in
      // the second.
      ASSERT_EQ(chmod(board.Path(name).c_str(), 0664), 0);
    }
    Outcome run = RunToEnd(AsNobody(Program(board), test.runGroups));
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    struct stat info {};
    ASSERT_EQ(stat(board.Path("FILES/bull1").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, Nobody);
    EXPECT_EQ(info.st_gid, test.groupAfter);
    EXPECT_EQ(info.st_mode & 07777, 0664U);
    ExpectWholePair(board, Tonight(), Tonight());
  }
}

// The kernel lets root write a 0444 file, and nobody, who owns the directory, could rename a new
// file over root's. The refusal therefore has to come from the old bulletin's own permissions,
// before anything is replaced.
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
    // The directory changes hands but the bulletins do not, so bull1 is still root's and 0644 lets
    // nobody only read it.
    if (test.unprivileged) GiveBoardToNobody(board);
    ASSERT_EQ(chmod(board.Path("FILES/bull1").c_str(), test.mode), 0);
    Launch launch = Program(board);
    Outcome run = RunToEnd(test.unprivileged ? AsNobody(launch) : launch);
    EXPECT_EQ(run.exitCode, 5) << Describe(run);
    EXPECT_TRUE(EndsWith(run.out, " output is to C:\\FILES\\bull1\r\n" + Report("005", "RunChart(create)"))) << run.out;
    // With last night given for both states only the old texts pass, so bull1.cbs must be
    // unchanged too.
    ExpectWholePair(board, LastNight(), LastNight());
  }
}

TEST(DirectorySync, UnreadableDirectoryStillGetsBothBulletins) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up another user's board";
  Board board;
  MakeNight(board);
  GiveBoardToNobody(board);
  for (const char* name : {"FILES/bull1", "FILES/bull1.cbs"})
    ASSERT_EQ(chown(board.Path(name).c_str(), Nobody, NoGroup), 0);
  // Mode 0333 lets nobody create and rename names in FILES but not open it for reading, as a sync
  // of the directory would need.
  ASSERT_EQ(chmod(board.Path("FILES").c_str(), 0333), 0);
  Outcome run = RunToEnd(AsNobody(Program(board)));
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  ExpectWholePair(board, Tonight(), Tonight());
}

// In a sticky directory of everybody's (root's 1777, as /tmp) where a
// link of nobody's leads, a root run removes only what nobody could, and
// leaves a lock file only the directory's owner can hold.
TEST(StickyDirectory, ARootRunKeepsTheStickyRuleOfTheUserItWritesFor) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to set up a directory of everybody's";
  for (const bool leftoverOfAnother : {false, true}) {
    SCOPED_TRACE(leftoverOfAnother ? "another user's .hourplot-new there" : "nothing else there");
    Board board;
    board.MakeStandard(RecentLog(1));
    board.MakeDirectory("public");
    Must(chmod(board.Path("public").c_str(), 01777), "chmod");
    for (const char* name : {"b1", "b1.cbs"}) {
      board.Write(std::string("public/") + name, "nobody's own\r\n");
      Must(chown(board.Path(std::string("public/") + name).c_str(), Nobody, NoGroup), "chown");
      // The name + 2 skips the letters b1: what is left is empty for the first link, FILES/bull1,
      // and .cbs for the second, FILES/bull1.cbs.
      LinkOfNobody(board, std::string("../public/") + name, std::string("FILES/bull1") + (name + 2));
    }
    if (leftoverOfAnother) {
      // The sticky bit keeps nobody from removing a file of user 4321 here, but not root. The run
      // has to hold back by itself, ending with 5 and leaving this file and the bulletins as they
      // were.
      board.Write("public/.hourplot-new", "another user's\n");
      Must(chown(board.Path("public/.hourplot-new").c_str(), 4321, 4321), "chown");
    }
    const Outcome run = RunToEnd(Program(board));
    EXPECT_EQ(run.exitCode, leftoverOfAnother ? 5 : 0) << Describe(run);
    if (leftoverOfAnother) {
      EXPECT_TRUE(EndsWith(run.out, Report("005", "RunChart(create)"))) << run.out;
      EXPECT_EQ(board.Read("public/.hourplot-new"), "another user's\n");
      EXPECT_EQ(board.Read("public/b1"), "nobody's own\r\n");
    } else {
      EXPECT_EQ(board.Read("public/b1"), Tonight().plain);
      EXPECT_EQ(board.Read("public/b1.cbs"), Tonight().color);
    }
    struct stat lock {};
    // Checked in both rows, since a refused run leaves the lock file too. Being root's with mode
    // 0600, it cannot be opened by nobody, who thus cannot hold the lock against root.
    ASSERT_EQ(lstat(board.Path("public/.hourplot.lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, 0600U);
    EXPECT_EQ(lock.st_uid, 0U);
  }
}

}  // namespace
