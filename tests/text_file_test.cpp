/*
 * Runs the text-file layer on a scratch board directory mapped to drive C:, so DOS names such as
 * C:\BULL resolve to files below it. Output goes through create, write, flush and close, with the
 * directory inspected on the way to show when new bytes replace old ones. Input is read line by
 * line, with the end-of-file question asked before each read.
 */
#include <gtest/gtest.h>

#include "dos/dos_error.h"
#include "dos/text_file.h"
#include "tests/board.h"
#include "tests/seams.h"

namespace {

class TextOutputTest : public testing::Test {
 protected:
  void SetUp() override { SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + board.Root()})); }
  Board board;
};

TEST_F(TextOutputTest, NothingIsInPlaceUntilClosed) {
  // On disk the name is "Bull" but the program asks for BULL: the match ignores case, and the
  // replacement keeps the spelling already there.
  board.Write("Bull", "old");
  TextOutput file;
  ASSERT_EQ(CreateTextOutput(file, "C:\\BULL"), 0);
  ASSERT_EQ(WriteTextOutput(file, std::string(3000, 'x')), 0);
  ASSERT_EQ(FlushTextOutput(file), 0);
  EXPECT_EQ(board.Read("Bull"), "old");
  EXPECT_EQ(board.List("").size(), 2U);  // the bulletin and its new copy
  ASSERT_EQ(CloseTextOutput(file), 0);
  EXPECT_EQ(board.Read("Bull"), std::string(3000, 'x'));
  EXPECT_EQ(board.List(""), std::vector<std::string>{"Bull"});
}

TEST_F(TextOutputTest, DiscardLeavesTheOldFileAndNoCopy) {
  board.Write("bull", "old");
  TextOutput file;
  ASSERT_EQ(CreateTextOutput(file, "C:\\bull"), 0);
  ASSERT_EQ(WriteTextOutput(file, "new"), 0);
  // Takes no file argument: the host code itself remembers which replacement is pending.
  DiscardReplacement();
  EXPECT_EQ(board.List(""), std::vector<std::string>{"bull"});
  EXPECT_EQ(board.Read("bull"), "old");
}

TEST_F(TextOutputTest, RefusedCreates) {
  TextOutput file;
  board.MakeDirectory("dir");
  EXPECT_EQ(CreateTextOutput(file, "C:\\DIR"), AccessDenied);
  EXPECT_EQ(CreateTextOutput(file, "C:\\NONE\\BULL"), PathNotFound);
  EXPECT_EQ(CreateTextOutput(file, "C:\\DIR\\"), PathNotFound);
  EXPECT_EQ(board.List("dir").size(), 0U);
}

TEST_F(TextOutputTest, LinesAreReadAsDosReadsThem) {
  // A CR ends a line and takes a following LF with it; a lone LF stays in the text. So "\r\r\n"
  // yields one empty line. The 85 z's are cut to the 80 that fit, and the next read starts at
  // "last".
  board.Write("t", "one\r\ntwo\rthree\nstill three\r\r\n" + std::string(85, 'z') + "\r\nlast");
  TextInput file;
  ASSERT_EQ(OpenTextInput(file, "C:\\T"), 0);
  const char* expected[] = {"one",
                            "two",
                            "three\nstill three",
                            "",
                            "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
                            "last"};
  for (const char* text : expected) {
    bool atEnd = true;
    ASSERT_EQ(TextInputAtEnd(file, atEnd), 0);
    EXPECT_FALSE(atEnd) << text;
    ShortString<80> line;
    ASSERT_EQ(ReadTextLine(file, line), 0);
    EXPECT_EQ(line.View(), text);
  }
  bool atEnd = false;
  ASSERT_EQ(TextInputAtEnd(file, atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(CloseTextInput(file), 0);
  EXPECT_EQ(OpenTextInput(file, "C:\\MISSING"), FileNotFound);
}

}  // namespace
