#include "usage/aggregate.h"

#include "host/environment_lookup.h"

std::array<std::int16_t, BinCount> UsageBins{};
std::int16_t DaysFound = 0;

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1 January 1970 of a proleptic Gregorian date.
long DayNumber(int year, int month, int day) {
  year -= month <= 2;
  long era = (year >= 0 ? year : year - 399) / 400;
  long yearOfEra = year - era * 400;
  long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

// The window is counted in calendar days: on the packed value, which runs
// through day 31 of every month, it would lose days before the 14th.
bool DateInWindow(DosDate date, const CalendarDate& today) {
  auto bits = static_cast<std::uint16_t>(date);
  int year = 1980 + (bits >> 9);
  int month = (bits >> 5) & 0x0F;
  int day = bits & 0x1F;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  long back = DayNumber(today.year, today.month, today.day) - DayNumber(year, month, day);
  return back >= 1 && back <= WindowDays;
}

void AggregateUsage(const CalendarDate& today) {
  UsageBins.fill(0);
  DaysFound = 0;
  for (std::int16_t index = 0; index < RecordsRead; ++index) {
    ReadLogRecord(BasePath.View(), index);
    if (!DateInWindow(CurrentLogRecord.date, today)) continue;
    ++DaysFound;
    for (std::size_t slot = 0; slot < SlotCount; ++slot)
      UsageBins[slot / 3] = static_cast<std::int16_t>(UsageBins[slot / 3] + CurrentLogRecord.SlotBytes[slot]);
  }
}

void AggregateUsage() { AggregateUsage(TodayDate()); }
