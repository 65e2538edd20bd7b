/*
 * Tests which log dates count as recent, how today's date is packed, and how AggregateUsage sums
 * the log into UsageBins and DaysFound. The date tests call the functions directly with a chosen
 * day. The aggregation tests write a log of hand-made records to a scratch board, point the
 * program's environment at it, and compare the shared totals afterwards.
 */
#include <gtest/gtest.h>

#include "host/environment_lookup.h"
#include "tests/board.h"
#include "tests/seams.h"
#include "usage/aggregate.h"
#include "usage/time_log.h"

namespace {

int CountedDays(const SystemDate& today, const SystemDate& from, int days) {
  // Walks a calendar from `from`, one day at a time, counting those in the window.
  int count = 0;
  SystemDate d = from;
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int i = 0; i < days; ++i) {
    if (DateInWindow(PackedDate(d.year, d.month, d.day), today)) ++count;
    // February has 29 days in 2028 but 28 in 2100, which divides by 100 and not by 400.
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    int length = d.month == 2 && leap ? 29 : lengths[d.month - 1];
    if (++d.day > length) {
      d.day = 1;
      if (++d.month > 12) d = {static_cast<std::uint16_t>(d.year + 1), 1, 1};
    }
  }
  return count;
}

// The window opens 13 days before today and closes yesterday: for 2027-01-01 it is 19 to 31
// December 2026. The cases cross year ends and both kinds of February, and touch the first and
// last years a packed date can hold.
TEST(DateInWindow, ThirteenCalendarDaysBeforeToday) {
  struct Case {
    SystemDate today;
    SystemDate first;
    SystemDate last;
  };
  const Case cases[] = {
      {{2027, 1, 1}, {2026, 12, 19}, {2026, 12, 31}}, {{2027, 3, 5}, {2027, 2, 20}, {2027, 3, 4}},
      {{2028, 3, 5}, {2028, 2, 21}, {2028, 3, 4}},    {{2026, 5, 14}, {2026, 5, 1}, {2026, 5, 13}},
      {{2026, 5, 20}, {2026, 5, 7}, {2026, 5, 19}},   {{2026, 4, 5}, {2026, 3, 23}, {2026, 4, 4}},
      {{1980, 1, 14}, {1980, 1, 1}, {1980, 1, 13}},   {{2107, 12, 31}, {2107, 12, 18}, {2107, 12, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.today.year << "-" << c.today.month << "-" << c.today.day);
    EXPECT_TRUE(DateInWindow(PackedDate(c.first.year, c.first.month, c.first.day), c.today));
    EXPECT_TRUE(DateInWindow(PackedDate(c.last.year, c.last.month, c.last.day), c.today));
    EXPECT_FALSE(DateInWindow(PackedDate(c.today.year, c.today.month, c.today.day), c.today));
    // Exactly 13 of the 40 days around today count.
    SystemDate start{c.first.year, c.first.month, 1};
    // The walk starts on the first of the month the window opens in, so it also covers days after
    // today: for 2027-03-05 it runs from 1 February to 21 April. From 2107-12-31 it goes on into
    // 2108, where the packed value wraps round to that of 1980, and those days must not count
    // either.
    EXPECT_EQ(CountedDays(c.today, start, 80), 13);
  }
}

// As plain numbers, several of these values lie between two real dates of the window. 2027-02-30
// packs above 28 February and below 1 March, so comparing packed values alone would count it. The
// last three lines are real dates just outside the window and a leap day inside it.
TEST(DateInWindow, ImpossibleDatesNeverCount) {
  const SystemDate today{2027, 3, 5};
  EXPECT_FALSE(DateInWindow(PackedDate(2027, 2, 29), today));
  EXPECT_FALSE(DateInWindow(PackedDate(2027, 2, 30), {2027, 3, 1}));
  EXPECT_FALSE(DateInWindow(PackedDate(2027, 3, 0), today));
  EXPECT_FALSE(DateInWindow(PackedDate(2027, 0, 28), {2027, 1, 2}));
  EXPECT_FALSE(DateInWindow(PackedDate(2027, 13, 1), {2028, 1, 2}));
  EXPECT_FALSE(DateInWindow(0, {1980, 1, 2}));
  EXPECT_FALSE(DateInWindow(PackedDate(2027, 3, 6), today));   // tomorrow
  EXPECT_FALSE(DateInWindow(PackedDate(2027, 2, 19), today));  // 14 days back
  EXPECT_TRUE(DateInWindow(PackedDate(2028, 2, 29), {2028, 3, 5}));
}

// Year less 1980 times 512, plus month times 32, plus day: 1990-03-15 is 5120 + 96 + 15 = 5231, or
// 0x146F. From 2044 on the top bit is set, hence the unsigned cast in the comparison.
TEST(TodayDosDate, PacksTheSystemDate) {
  const std::pair<SystemDate, std::uint16_t> cases[] = {{{1980, 1, 1}, 0x0021},
                                                        {{1990, 3, 15}, 0x146F},
                                                        {{2043, 12, 31}, 0x7F9F},
                                                        {{2044, 1, 1}, 0x8021},
                                                        {{2107, 12, 31}, 0xFF9F}};
  for (const auto& [date, packed] : cases) {
    FixSystemDate(date);
    EXPECT_EQ(static_cast<std::uint16_t>(TodayDosDate()), packed);
  }
  UnfixSystemDate();
}

// The seven year bits reach from 1980 to 2107, and the test takes the day on either side.
// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
TEST(TodayDosDateDeathTest, DateOutsideThePackedRangeIsError201) {
  FixSystemDate({2108, 1, 1});
  EXPECT_EXIT(TodayDosDate(), testing::ExitedWithCode(201), "");
  FixSystemDate({1979, 12, 31});
  EXPECT_EXIT(TodayDosDate(), testing::ExitedWithCode(201), "");
  UnfixSystemDate();
}

class AggregateUsageTest : public testing::Test {
 protected:
  void SetUp() override {
    board.MakeDirectory("BBS");
    // LookupBasePath reads this environment, so the block must be set first. Drive C is the
    // board's root, which makes C:\BBS the BBS directory just created.
    SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + board.Root(), "QXPATH=C:\\BBS"}));
    LookupBasePath();
  }
  Board board;
  const SystemDate today{2027, 1, 1};
};

TEST_F(AggregateUsageTest, EveryCountedSlotAtItsMost) {
  std::string log;
  // New Year's Day: 13 December dates and one duplicate, out of order.
  for (int day : {31, 19, 25, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31})
    log += LogRecordBytes(PackedDate(2026, 12, day), 255);
  board.Write("BBS/TMLOGGER.XBS", log);
  AggregateUsage(today);
  EXPECT_EQ(DaysFound, 14);
  // Each bin sums three slots, so 14 records at 255 give 14 * 3 * 255 = 10710. Bin 240 takes only
  // slot 720 and reaches 3570. The repeated 31 December counts as a day of its own.
  for (std::size_t bin = 0; bin < 240; ++bin) ASSERT_EQ(UsageBins[bin], 14 * 3 * 255) << bin;
  EXPECT_EQ(UsageBins[240], 14 * 255);
}

TEST_F(AggregateUsageTest, SlotsGoToTheirBinsAndOtherDaysAreSkipped) {
  std::vector<std::uint8_t> slots(721, 0);
  slots[0] = 1;
  slots[2] = 2;
  slots[3] = 4;
  slots[719] = 8;
  slots[720] = 16;
  std::string log = LogRecordBytes(PackedDate(2026, 12, 25), slots);
  // Today, tomorrow and the day 14 days back are real dates outside the window. Day 32 of December
  // carries into the month bits and packs as month 13, day 0.
  for (SystemDate skipped : {SystemDate{2027, 1, 1}, {2027, 1, 2}, {2026, 12, 18}, {2026, 12, 32}})
    log += LogRecordBytes(PackedDate(skipped.year, skipped.month, skipped.day), 99);
  for (int i = 0; i < 8; ++i) log += LogRecordBytes(0, 99);
  log += LogRecordBytes(PackedDate(2026, 12, 31), slots);
  log += LogRecordBytes(PackedDate(2026, 12, 30), 77);  // record 14: never read
  board.Write("BBS/TMLOGGER.XBS", log);
  AggregateUsage(today);
  // Slots 0 and 2 share bin 0, so two counted records give 2 * (1 + 2) = 6. Slot 3 opens bin 1
  // with 2 * 4 = 8, and slot 719 closes bin 239 with 2 * 8 = 16.
  EXPECT_EQ(DaysFound, 2);
  EXPECT_EQ(UsageBins[0], 6);
  EXPECT_EQ(UsageBins[1], 8);
  EXPECT_EQ(UsageBins[239], 16);
  EXPECT_EQ(UsageBins[240], 32);
  for (std::size_t bin = 2; bin < 239; ++bin) ASSERT_EQ(UsageBins[bin], 0) << bin;
}

TEST_F(AggregateUsageTest, ShortLogDeathTest) {
  // Thirteen whole records are one short of the fourteen that are read.
  board.Write("BBS/TMLOGGER.XBS", std::string(13 * 725, '\0'));
  EXPECT_EXIT(AggregateUsage(today), testing::ExitedWithCode(100), "");
}

}  // namespace
