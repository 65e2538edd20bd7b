/*
 * Answers the date from the system's local time, unless a fixed date is set, which then wins until
 * it is lifted.
 */
#include "dos/clock.h"

#include <ctime>

namespace {
bool DateFixed = false;
CalendarDate FixedDate;
}  // namespace

CalendarDate ReadSystemDate() {
  if (DateFixed) return FixedDate;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void FixSystemDate(CalendarDate date) {
  FixedDate = date;
  DateFixed = true;
}

void UnfixSystemDate() { DateFixed = false; }
