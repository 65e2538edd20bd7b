/*
 * Checks the finished bulletin files byte by byte: line counts, control characters, titles and
 * colour sequences. The fixture fills the shared UsageBins and DaysFound, has one of the two
 * writers write through BulletinFile to a scratch board, and reads the file back. The counts are
 * totals over the four six-hour panels of a bulletin.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "chart/bulletin_file.h"
#include "chart/color_bulletin.h"
#include "chart/plain_bulletin.h"
#include "dos/text_file.h"
#include "tests/board.h"
#include "tests/seams.h"
#include "usage/aggregate.h"

namespace {

// The search goes on one character after each match, so overlapping matches count too.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class BulletinTest : public testing::Test {
 protected:
  // The drive mapping must be set before the file is created, as it makes C:\OUT the file OUT in
  // the board's root. Flush and close come before the read, so the whole text is on disk.
  std::string Write(void (*writer)()) {
    SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + board.Root()}));
    EXPECT_EQ(CreateTextOutput(BulletinFile, "C:\\OUT"), 0);
    writer();
    EXPECT_EQ(FlushTextOutput(BulletinFile), 0);
    EXPECT_EQ(CloseTextOutput(BulletinFile), 0);
    return board.Read("OUT");
  }
  void SetUp() override {
    // The bins are globals that other tests also fill, so each test starts from known values.
    UsageBins.fill(0);
    for (std::size_t bin = 0; bin < 240; bin += 7) UsageBins[bin] = static_cast<std::int16_t>(bin % 50);
    DaysFound = 5;
  }
  Board board;
};

TEST_F(BulletinTest, PlainFrame) {
  PlainGlyphs = BlockGlyphs;
  std::string file = Write(WritePlainBulletin);
  // The glyph set is global too and is put back for later tests.
  PlainGlyphs = AsciiGlyphs;
  EXPECT_EQ(Count(file, "\r\n"), 139U);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\x12'), 4);
  EXPECT_EQ(Count(file, "\r\n\x12\r\n"), 3U);
  EXPECT_EQ(Count(file, "\r\n\x05\r\n"), 3U);
  EXPECT_EQ(file.substr(0, 5), "\x12\r\n\r\n");
  // The last row is 68 blanks, and two line ends bring the tail to 72 bytes.
  EXPECT_EQ(file.substr(file.size() - 72), std::string(68, ' ') + "\r\n\r\n");
  // No DOS end-of-file character may close the text.
  EXPECT_EQ(file.find("\x1a"), std::string::npos);
  for (const char* title : {"for  0  to  6 hours \r\n", "for  6  to  12 hours \r\n", "for  12  to  18 hours \r\n",
                            "for  18  to  24 hours \r\n"})
    EXPECT_EQ(Count(file, "           14 day average board usage by hour " + std::string(title)), 1U) << title;
}

TEST_F(BulletinTest, ColorFrameAndSequences) {
  std::string file = Write(WriteColorBulletin);
  EXPECT_EQ(Count(file, "\r\n"), 103U);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\x12'), 4);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\x05'), 3);
  EXPECT_EQ(file.substr(0, 27), "\x12\r\n\x1b[2J\r\n        \x1b[44;1;37m");
  EXPECT_EQ(file.substr(file.size() - 20), "\x1b[31;1m \r\n\x1b[2A\x1b[0m\r\n");
  EXPECT_EQ(Count(file, "  14 day average board usage by hour for  18  to  24 hours  \r\n\x1b[0m\r\n"), 1U);
  // Rows 1 to 16 and 19 carry five sequences each, rows 0 and 17 one.
  EXPECT_EQ(Count(file, "\x1b[32;1m"), 4U * 17);
  EXPECT_EQ(Count(file, "\x1b[33;1m"), 4U * 17);
  EXPECT_EQ(Count(file, "\x1b[0;36m"), 4U * 17);
  // This sequence comes twice in each of the 17 full rows and once in rows 0 and 17, so 36 times a
  // panel and 144 in all.
  EXPECT_EQ(Count(file, "\x1b[31;1m"), 4U * (2 * 17 + 2));
  EXPECT_EQ(Count(file, "\x1b[36;1m"), 4U);
  const std::string row1 = std::string("\x1b[32;1m \x1b[33;1m   100%\x1b[31;1m \xBA\x1b[0;36m");
  EXPECT_EQ(Count(file, row1), 4U);
}

}  // namespace
