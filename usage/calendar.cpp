/*
 * Does the date arithmetic for the log: checks packed dates, numbers days so that two dates can be
 * subtracted, and steps back through the calendar, with month lengths and leap years from one
 * place.
 */
#include "usage/calendar.h"

#include <array>

bool IsLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int32_t DaysInMonth(std::int32_t year, std::int32_t month) {
  static constexpr std::array<std::int8_t, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

std::int32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
  // January and February count as months 13 and 14 of the year before, which puts the leap day
  // last: 29 February 2024 gives 154862 and 1 March 154863.
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  const std::int32_t years = year - 1600;
  return years * 365 + years / 4 - years / 100 + years / 400 + (153 * (month - 3) + 2) / 5 + day - 1;
}

bool UnpackDosDate(DosDate date, SystemDate& fields) {
  const auto bits = static_cast<std::uint16_t>(date);
  fields.year = static_cast<std::uint16_t>(1980U + (bits >> 9U));
  fields.month = static_cast<std::uint8_t>((bits >> 5U) & 0x0FU);
  fields.day = static_cast<std::uint8_t>(bits & 0x1FU);
  // The month is checked before DaysInMonth uses it as an index.
  return fields.month >= 1 && fields.month <= 12 && fields.day >= 1 &&
         fields.day <= DaysInMonth(fields.year, fields.month);
}

SystemDate DaysBefore(const SystemDate& date, std::int16_t days) {
  SystemDate day = date;
  for (std::int16_t n = 0; n < days; ++n) {
    if (day.day > 1) {
      --day.day;
      continue;
    }
    if (day.month > 1) {
      --day.month;
    } else {
      day.month = 12;
      --day.year;
    }
    // Looked up after the month has moved: 1 March 2024 steps to 29 February.
    day.day = static_cast<std::uint8_t>(DaysInMonth(day.year, day.month));
  }
  return day;
}
