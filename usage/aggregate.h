// The recent days of the time log, summed into 6-minute bins.
#pragma once

#include <array>
#include <cstdint>

#include "usage/time_log.h"

constexpr std::uint16_t BinCount = 241;
constexpr std::int16_t RecordsRead = 14;
constexpr std::int32_t WindowDays = 13;

extern std::array<std::int16_t, BinCount> UsageBins;
extern std::int16_t DaysFound;

// True when date is a real calendar date on one of the 13 days before
// today (today - 13 to today - 1).
bool DateInWindow(DosDate date, const SystemDate& today);

// Reads records 0 to 13 and sums those in the window; today is the system
// date.
void AggregateUsage();
void AggregateUsage(const SystemDate& today);
