// What the board checker builds on beyond the run's own code: calendar
// steps for the window's dates, DOS's file-name rules, and the Linux host's
// answer about a name.
#include <gtest/gtest.h>

#include <string>

#include "check/board_check.h"
#include "dos/host.h"
#include "dos/short_name.h"
#include "tests/board.h"
#include "tests/seams.h"
#include "usage/calendar.h"

namespace {

// Month and day carry no leading zeros, so the tables write 2026-5-7, not 2026-05-07.
std::string Text(const SystemDate& date) {
  return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" + std::to_string(date.day);
}

TEST(DaysBefore, CrossesMonthsYearsAndLeapDays) {
  struct Case {
    SystemDate from;
    std::int16_t days;
    const char* expected;
  };
  // Thirteen days before 5 March 2026 runs past the month's start: 5 - 13 is -8, and February's 28
  // days make it the 20th. A step back from 1 March tests the century rule: 2000 has a 29
  // February, 2100 has none.
  const Case cases[] = {
      {{2026, 5, 20}, 13, "2026-5-7"}, {{2026, 5, 20}, 0, "2026-5-20"},  {{2026, 3, 5}, 13, "2026-2-20"},
      {{2028, 3, 1}, 1, "2028-2-29"},  {{2100, 3, 1}, 1, "2100-2-28"},   {{2000, 3, 1}, 1, "2000-2-29"},
      {{2027, 1, 1}, 1, "2026-12-31"}, {{2027, 1, 5}, 13, "2026-12-23"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(DaysBefore(c.from, c.days)), c.expected) << Text(c.from) << " - " << c.days;
}

TEST(UnpackDosDate, TellsRealDaysFromImpossibleOnes) {
  struct Case {
    int year, month, day;
    bool real;
  };
  // A packed date has four bits for the month and five for the day, so month 13 or 31 April can be
  // packed and must be told from a real day when unpacked. Seven bits of years from 1980 end at
  // 2107.
  const Case cases[] = {{2028, 2, 29, true},  {2026, 2, 29, false}, {2026, 4, 31, false}, {2026, 0, 10, false},
                        {2026, 13, 1, false}, {2026, 5, 0, false},  {2107, 12, 31, true}, {1980, 1, 1, true}};
  for (const Case& c : cases) {
    SystemDate fields;
    EXPECT_EQ(UnpackDosDate(PackedDate(c.year, c.month, c.day), fields), c.real)
        << c.year << "-" << c.month << "-" << c.day;
    // The fields are compared for impossible dates as well: UnpackDosDate must fill them even when
    // it answers false.
    EXPECT_EQ(fields.year, c.year);
    EXPECT_EQ(fields.month, c.month);
    EXPECT_EQ(fields.day, c.day);
  }
}

TEST(DosFileNames, ShortNames) {
  for (const char* name : {"BULL7", "BULL7.cbs", "B", "BULLETIN.TXT", "A-1_$.~X", "bull7"})
    EXPECT_TRUE(IsShortDosName(name)) << name;
  // Nine characters before the dot, four after it, a second dot or nothing before the dot each
  // spoil a name. Lower case does not, as bull7 above shows.
  for (const char* name : {"", "BULLETIN7", "BULL.TXT.cbs", "BULL.TEXT", "BULL*", "BULL?", "A B", ".CBS", "A;B", "A+B"})
    EXPECT_FALSE(IsShortDosName(name)) << name;
}

// The checker weighs a disk's free room against these: every bulletin of
// every chart is as long as the golden ones.
TEST(CheckerRoom, BulletinLengthsAreTheGoldenOnes) {
  for (const char* chart : {"empty", "full", "bars", "random"}) {
    EXPECT_EQ(Golden(std::string(chart) + ".ascii").size(), PlainBulletinBytes) << chart;
    EXPECT_EQ(Golden(std::string(chart) + ".block").size(), PlainBulletinBytes) << chart;
    EXPECT_EQ(Golden(std::string(chart) + ".cbs").size(), ColorBulletinBytes) << chart;
  }
}

HostEntryFacts Inspect(const std::string& text) {
  DosName name;
  EXPECT_FALSE(MakeDosName(text, name).Failed()) << text;
  HostEntryFacts facts;
  InspectHostEntry(name, facts);
  return facts;
}

TEST(InspectHostEntry, KindSizeOwnerAndDrive) {
  Board board;
  board.MakeDirectory("BBS");
  board.Write("BBS/TMLOGGER.XBS", std::string(std::size_t{725} * 3, '\0'));
  // C: is the board, E: is set but empty and D: is not set at all; the last two must both count as
  // no drive.
  SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + board.Root(), "HOURPLOT_DRIVE_E="}));

  HostEntryFacts log = Inspect("C:\\bbs\\tmlogger.xbs");
  EXPECT_EQ(log.kind, HostEntryKind::File);
  EXPECT_EQ(log.size, 725U * 3);
  // The host name has the spelling on disk, though the name asked for was in lower case.
  EXPECT_EQ(std::string(log.hostName.View()), board.Root() + "/BBS/TMLOGGER.XBS");
  EXPECT_NE(std::string(log.details.View()).find("mode 0"), std::string::npos) << log.details.View();

  HostEntryFacts home = Inspect("C:\\BBS");
  EXPECT_EQ(home.kind, HostEntryKind::Directory);
  EXPECT_EQ(Inspect("C:").kind, HostEntryKind::Directory);
  EXPECT_EQ(Inspect("C:\\BBS\\QX.CNF").kind, HostEntryKind::Missing);
  // A missing directory gives the same answer as a missing file.
  EXPECT_EQ(Inspect("C:\\NONE\\QX.CNF").kind, HostEntryKind::Missing);

  for (const char* unmapped : {"D:\\BBS", "E:\\BBS"}) {
    HostEntryFacts drive = Inspect(unmapped);
    EXPECT_EQ(drive.kind, HostEntryKind::NoDrive) << unmapped;
    const std::string variable = std::string("HOURPLOT_DRIVE_") + unmapped[0];
    EXPECT_NE(std::string(drive.details.View()).find("set " + variable), std::string::npos) << drive.details.View();
  }
}

}  // namespace
