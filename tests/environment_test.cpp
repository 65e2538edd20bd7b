/*
 * Checks what the programs take from their surroundings: the environment block, the command line
 * and the files a mapped drive leads to. StartHost gathers the process's environment and returns
 * the joined arguments; LookupBasePath then walks the block and leaves its result in the global
 * BasePath, while FileExists finds its drives through the same block. That block is shared by the
 * whole process, so each test that depends on it installs its own, directly or through StartHost,
 * before asking anything.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos/command_tail.h"
#include "dos/host.h"
#include "host/environment_lookup.h"
#include "host/file_probe.h"
#include "tests/board.h"
#include "tests/seams.h"

namespace {

struct LookupCase {
  const char* what;
  std::string block;
  std::string basePath;
};

std::string Block(std::initializer_list<std::string_view> entries) { return MakeEnvironmentBlock(entries); }

TEST(LookupBasePath, Table) {
  // A value holds at most 250 characters: 249 leave room for the added backslash, while 260 are
  // cut to 250 and get none. The block of a single zero byte is just the empty entry that ends a
  // block.
  const LookupCase cases[] = {
      {"lower-case name, backslash appended", Block({"PATH=C:\\DOS", "qxpath=c:\\bbs"}), "C:\\BBS\\"},
      {"no second backslash", Block({"QXPATH=C:\\BBS\\"}), "C:\\BBS\\"},
      {"last entry wins", Block({"QXPATH=C:\\ONE", "X=1", "QXPATH=D:\\TWO"}), "D:\\TWO\\"},
      {"empty value", Block({"QXPATH="}), ""},
      {"bare name is an empty value and wins", Block({"QXPATH=C:\\BBS", "QXPATH"}), ""},
      {"later equals signs vanish", Block({"QXPATH=C:\\A=B"}), "C:\\AB\\"},
      {"blank before equals does not match", Block({"QXPATH =C:\\BBS"}), ""},
      {"no entries at all", std::string(1, '\0'), ""},
      {"not set", Block({"PATH=/bin", "HOME=/root"}), ""},
      {"mixed-case name", Block({"QxPath=c:\\x"}), "C:\\X\\"},
      {"a 249-character value still gets its backslash", Block({"QXPATH=" + std::string(249, 'a')}),
       std::string(249, 'A') + "\\"},
      {"a 250-character value has no room for it", Block({"QXPATH=" + std::string(260, 'a')}), std::string(250, 'A')},
      {"high bytes kept, only a-z upper-cased", Block({"QXPATH=c:\\\xe4t"}), "C:\\\xe4T\\"},
  };
  for (const auto& c : cases) {
    SetEnvironmentBlock(c.block);
    // BasePath keeps its value between rounds, so the cases that expect an empty path also show
    // that a lookup clears the one before.
    LookupBasePath();
    EXPECT_EQ(BasePath.View(), c.basePath) << c.what;
  }
}

TEST(NextEnvironmentEntry, WalksTheBlockInOrderAndStopsAtTheEmptyEntry) {
  SetEnvironmentBlock(Block({"a=1", "B=x=y", "NOEQUALS"}));
  // The walk keeps its place between calls, so it must be set back to the first entry here.
  RewindEnvironment();
  EnvironmentText name;
  EnvironmentText value;
  ASSERT_TRUE(NextEnvironmentEntry(name, value));
  EXPECT_EQ(name.View(), "A");
  EXPECT_EQ(value.View(), "1");
  ASSERT_TRUE(NextEnvironmentEntry(name, value));
  EXPECT_EQ(name.View(), "B");
  // Values lose their equals signs and are upper-cased like names: x=y becomes XY.
  EXPECT_EQ(value.View(), "XY");
  ASSERT_TRUE(NextEnvironmentEntry(name, value));
  EXPECT_EQ(name.View(), "NOEQUALS");
  EXPECT_EQ(value.View(), "");
  EXPECT_FALSE(NextEnvironmentEntry(name, value));
  EXPECT_EQ(name.View(), "");
}

TEST(StartHost, KeepsTheProcessOrderOfTheEnvironment) {
  char first[] = "QXPATH=C:\\ONE";
  char empty[] = "";
  // An empty entry ends a block, so copying the empty string above as it stands would hide this
  // one; the path expected below shows that it is reached.
  char second[] = "qxpath=c:\\two";
  char* environment[] = {first, empty, second, nullptr};
  char** saved = environ;
  environ = environment;
  StartHost(0, nullptr);
  // The real environment returns at once, since the array is a local; the lookup below must work
  // from what StartHost took.
  environ = saved;
  LookupBasePath();
  EXPECT_EQ(BasePath.View(), "C:\\TWO\\");
}

// The shell split the line; the tail is the arguments joined by one blank,
// so an empty argument is no word and one holding a blank is two.
TEST(StartHost, JoinsTheArgumentsIntoTheCommandTail) {
  char name[] = "hourplot";
  char empty[] = "";
  char twoWords[] = "a b";
  char* arguments[] = {name, empty, twoWords, nullptr};
  const ShortString<255> tail = StartHost(3, arguments);
  // The empty argument adds nothing itself, but the blank that joins it to the next one stays in
  // front.
  EXPECT_EQ(tail.View(), " a b");
  // The words are counted and fetched from the last split, so this must come first; they are
  // numbered from 1.
  SplitCommandTail(tail.View());
  EXPECT_EQ(CommandWordCount(), 2);
  EXPECT_EQ(CommandWord(1), "a");
  EXPECT_EQ(CommandWord(2), "b");

  std::string longWord(300, 'w');
  char* many[] = {name, longWord.data(), twoWords, nullptr};
  // The first word alone fills the 255 characters, so its last 45 and the whole second argument
  // are dropped.
  EXPECT_EQ(StartHost(3, many).View(), std::string(255, 'w'));
}

TEST(FileExists, AnswersOnlyForOrdinaryFilesThatOpen) {
  Board board;
  board.Write("log", "x");
  board.MakeDirectory("dir");
  ASSERT_EQ(symlink(board.Path("log").c_str(), board.Path("link").c_str()), 0);
  ASSERT_EQ(symlink(board.Path("dir").c_str(), board.Path("dirlink").c_str()), 0);
  SetEnvironmentBlock(Block({"HOURPLOT_DRIVE_Q=" + board.Root()}));
  // Links are followed: one to a file counts as a file, one to a directory does not.
  EXPECT_TRUE(FileExists("Q:\\LOG"));
  EXPECT_TRUE(FileExists("q:/link"));
  EXPECT_FALSE(FileExists("Q:\\DIR"));
  EXPECT_FALSE(FileExists("Q:\\DIRLINK"));
  EXPECT_FALSE(FileExists("Q:\\MISSING"));
  EXPECT_FALSE(FileExists("Q:\\NOWHERE\\LOG"));
  EXPECT_FALSE(FileExists("Q:\\LOG\\"));
  EXPECT_FALSE(FileExists("R:\\LOG"));
  EXPECT_FALSE(FileExists(std::string(250, 'x')));
}

TEST(FileExists, ReadOnlyFileFailsTheReadWriteOpen) {
  Board board;
  board.Write("log", "x");
  board.Write("open", "x");
  // Root opens a read-only file for writing all the same: the probe runs in
  // a child as an unprivileged user, who can reach both files.
  ASSERT_EQ(chmod(board.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(board.Path("log").c_str(), 0444), 0);
  ASSERT_EQ(chmod(board.Path("open").c_str(), 0666), 0);
  SetEnvironmentBlock(Block({"HOURPLOT_DRIVE_Q=" + board.Root()}));
  // A child takes the change of user, because a process that has given up root this way cannot
  // take it back for later tests.
  pid_t child = fork();
  if (child == 0) {
    // The groups and the group id go first: once setuid has dropped root, changing them is no
    // longer allowed.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // The writable file is tried first, to show that this user can reach the directory; only then
    // does a refusal of LOG point to its mode. _exit leaves without running the exit handlers
    // inherited from the parent.
    if (!FileExists("Q:\\OPEN")) _exit(2);
    _exit(FileExists("Q:\\LOG") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only file was found, 2: the writable one was not, 3: no uid change";
}

}  // namespace
