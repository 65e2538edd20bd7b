// Calendar dates of the time log: the packed word and real days.
#pragma once

#include <cstdint>

#include "dos/host.h"
#include "usage/time_log.h"

bool IsLeapYear(std::int32_t year);
std::int32_t DaysInMonth(std::int32_t year, std::int32_t month);
// Days since 1 March 1600 of a Gregorian date from 1980 on; 32 bits wide
// whatever the width of int.
std::int32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day);

// The fields of a packed date, whatever they hold; true when they make a
// real calendar date.
bool UnpackDosDate(DosDate date, SystemDate& fields);
// The calendar day days before date.
SystemDate DaysBefore(const SystemDate& date, std::int16_t days);
