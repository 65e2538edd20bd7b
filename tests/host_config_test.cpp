/*
 * Runs ReadHostConfig on small configuration files and checks the returned flag, the exact console
 * text and the default file path left in HostConfig. The fixture points drive C and QXPATH at a
 * test board; its Read helper writes the file, resets the global HostConfig and captures standard
 * output around the call. One table drives that helper row by row, and separate tests cover a
 * missing home or file and call ExtractPathValue directly on padded lines.
 */
#include <gtest/gtest.h>

#include "host/host_config.h"
#include "tests/board.h"
#include "tests/seams.h"

namespace {

// console is compared whole, so an empty string asserts that nothing is printed; what only labels
// a failing row.
struct ConfigCase {
  const char* what;
  std::string file;
  bool result;
  std::string console;
  std::string defaultFilePath;
};

const std::string Good = "SM=C:\\MSG\r\nDD=C:\\FILES\r\nLN=1\r\nLR=C:\\LAN\r\n";

class ReadHostConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    board.MakeDirectory("BBS");
    SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + board.Root(), "QXPATH=C:\\BBS"}));
  }
  bool Read(const std::string& file, std::string& console) {
    board.Write("BBS/QX.CNF", file);
    // HostConfig is global, so a path left by an earlier row could otherwise pass for this row's
    // result.
    HostConfig = HostSettings{};
    testing::internal::CaptureStdout();
    bool result = ReadHostConfig();
    console = testing::internal::GetCapturedStdout();
    return result;
  }
  Board board;
};

TEST_F(ReadHostConfigTest, Table) {
  const std::string lan = " lan path not found in qx.cnf \r\n";
  const std::string node = " lan pid number not found in qx.cnf\r\n";
  const std::string sysop = " Sysop message path not found \r\n";
  const std::string files = " Default file path not found \r\n";
  // With nothing set the complaints come in this order, and a setting that was found just drops
  // out: DD=X with LN=1 leaves the LAN path line, then the sysop line.
  const std::string missingAll = lan + node + sysop + files;
  // Two rows pin the length limit: DD= plus 75 letters comes back as 71 letters, so 74 characters
  // of the line count, key included. The 0x1A row splits its literal because D is a hex digit and
  // would be absorbed into the \x1a escape.
  const ConfigCase cases[] = {
      {"complete: stops after the fourth line", Good + "DD=C:\\OTHER\r\n", true, "", "C:\\FILES\\"},
      {"blank LN= settles the LAN", "SM=C:\\MSG\r\nDD=C:\\FILES\r\nLN=\r\n", true, " LN= shows no lan present \r\n",
       "C:\\FILES\\"},
      {"blank LR= settles only the path", "SM=C:\\MSG\r\nDD=C:\\FILES\r\nLR=\r\n", false,
       " LR= indicates no lan present \r\n lan pid number not found in qx.cnf\r\n", "C:\\FILES\\"},
      {"LN=12 looks at the 1 only", "SM=X\r\nDD=X\r\nLN=12\r\nLR=X\r\n", true, "", "X\\"},
      {"LN=A", "SM=X\r\nDD=X\r\nLN=A\r\nLR=X\r\n", false,
       " invalid node number found \r\n lan pid number not found in qx.cnf\r\n", "X\\"},
      {"a later valid LN= mends it", "SM=X\r\nDD=X\r\nLN=A\r\nLR=X\r\nLN=3\r\n", true,
       " invalid node number found \r\n", "X\\"},
      {"lower-case key and leading blank are no keys", "SM=X\r\nDD=X\r\nLN=1\r\nlr=c:\\lan\r\n LR=C:\\LAN\r\n", false,
       " lan path not found in qx.cnf \r\n", "X\\"},
      {"lower case is upper-cased", "DD=c:\\bbs\\files\r\n", false, lan + node + sysop, "C:\\BBS\\FILES\\"},
      {"leading backslash dropped", "DD=\\BBS\\FILES\r\n", false, lan + node + sysop, "BBS\\FILES\\"},
      {"blanks vanish", "DD= c:\\my files\r\n", false, lan + node + sysop, "C:\\MYFILES\\"},
      {"no letter: not found", "DD=123\r\n", false, missingAll, ""},
      {"nothing after the key", "DD=\r\n", false, missingAll, ""},
      {"later DD= wins", "DD=C:\\ONE\r\nDD=C:\\TWO\r\n", false, lan + node + sysop, "C:\\TWO\\"},
      {"empty file", "", false, missingAll, ""},
      {"lan path and sysop message missing, in order", "DD=X\r\nLN=1\r\n", false,
       " lan path not found in qx.cnf \r\n Sysop message path not found \r\n", "X\\"},
      {"a 78-character line keeps 74 for its value", "DD=" + std::string(75, 'A') + "\r\n", false, lan + node + sysop,
       std::string(71, 'A') + "\\"},
      {"a longer line is cut at 80, its rest skipped", "DD=" + std::string(90, 'B') + "\r\nSM=X\r\nLN=\r\n", true,
       " LN= shows no lan present \r\n", std::string(71, 'B') + "\\"},
      {"a lone LF is part of the line", "SM=X\nDD=Y\r\nLN=\r\n", false,
       " LN= shows no lan present \r\n Default file path not found \r\n", ""},
      {"CR alone ends a line", "SM=X\rDD=Y\rLN=\r", true, " LN= shows no lan present \r\n", "Y\\"},
      {"0x1A ends the file",
       "SM=X\r\n\x1a"
       "DD=Y\r\nLN=\r\n",
       false, lan + node + files, ""},
      {"last line without CR", "SM=X\r\nLN=\r\nDD=C:\\Z", true, " LN= shows no lan present \r\n", "C:\\Z\\"},
  };
  for (const auto& c : cases) {
    std::string console;
    EXPECT_EQ(Read(c.file, console), c.result) << c.what;
    EXPECT_EQ(console, c.console) << c.what;
    EXPECT_EQ(HostConfig.DefaultFilePath.View(), c.defaultFilePath) << c.what;
  }
}

TEST_F(ReadHostConfigTest, MissingHomeAndMissingFile) {
  std::string console;
  // An empty QXPATH is reported as not found, even though Read has put a good file on the board.
  SetEnvironmentBlock(MakeEnvironmentBlock({"QXPATH="}));
  EXPECT_FALSE(Read(Good, console));
  EXPECT_EQ(console, " error -- qxpath not found in envirment \r\n");
  SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + board.Root(), "QXPATH=C:\\ELSEWHERE"}));
  EXPECT_FALSE(Read(Good, console));
  EXPECT_EQ(console, "error -- C:\\ELSEWHERE\\qx.cnf not found \r\n");
}

TEST(ExtractPathValue, PaddedLine) {
  // Starts true, so the check below proves that a blank value clears it.
  bool found = true;
  ConfigText value;
  ExtractPathValue(ConfigText("SM=      "), found, value);
  EXPECT_FALSE(found);
  EXPECT_EQ(value.View(), "");
  // The dots and the first backslash go, the padding goes, and the backslash already at the end is
  // not doubled.
  ExtractPathValue(ConfigText("LR=..\\lan\\      "), found, value);
  EXPECT_TRUE(found);
  EXPECT_EQ(value.View(), "LAN\\");
}

}  // namespace
