// The system date, the only clock the program reads.
#pragma once

struct CalendarDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

// Today's local date, or the fixed date a test has set.
CalendarDate ReadSystemDate();
void FixSystemDate(CalendarDate date);
void UnfixSystemDate();
