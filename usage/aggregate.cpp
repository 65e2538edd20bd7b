#include "usage/aggregate.h"

#include "host/environment_lookup.h"

std::array<std::int16_t, BinCount> UsageBins{};
std::int16_t DaysFound = 0;

namespace {

bool IsLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int32_t DaysInMonth(std::int32_t year, std::int32_t month) {
  static constexpr std::array<std::int8_t, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days since 1 March 1600 of a Gregorian date from 1980 on; 32 bits wide
// whatever the width of int.
std::int32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  const std::int32_t years = year - 1600;
  return years * 365 + years / 4 - years / 100 + years / 400 + (153 * (month - 3) + 2) / 5 + day - 1;
}

}  // namespace

// The window is counted in calendar days: on the packed value, which runs
// through day 31 of every month, it would lose days before the 14th.
bool DateInWindow(DosDate date, const SystemDate& today) {
  const auto bits = static_cast<std::uint16_t>(date);
  const std::int32_t year = 1980 + (bits >> 9U);
  const std::int32_t month = (bits >> 5U) & 0x0FU;
  const std::int32_t day = bits & 0x1FU;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  const std::int32_t back = DayNumber(today.year, today.month, today.day) - DayNumber(year, month, day);
  return back >= 1 && back <= WindowDays;
}

void AggregateUsage(const SystemDate& today) {
  UsageBins.fill(0);
  DaysFound = 0;
  for (std::int16_t index = 0; index < RecordsRead; ++index) {
    ReadLogRecord(BasePath.View(), index);
    if (!DateInWindow(CurrentLogRecord.date, today)) continue;
    ++DaysFound;
    for (std::uint16_t slot = 0; slot < SlotCount; ++slot) {
      std::int16_t& bin = UsageBins[slot / 3U];
      bin = static_cast<std::int16_t>(bin + CurrentLogRecord.SlotBytes[slot]);
    }
  }
}

void AggregateUsage() {
  const auto bits = static_cast<std::uint16_t>(TodayDosDate());
  AggregateUsage({static_cast<std::uint16_t>(1980U + (bits >> 9U)), static_cast<std::uint8_t>((bits >> 5U) & 0x0FU),
                  static_cast<std::uint8_t>(bits & 0x1FU)});
}
