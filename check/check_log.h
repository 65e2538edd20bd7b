// The checker's look at the time log and today's date.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/host.h"

// Today as the host gives it, told; false, with a critical finding, when
// the packed date cannot hold it (a run stops with Runtime error 201).
bool CheckToday(SystemDate& today);
// The log's size, records 0 to 13 read as a run reads them, their dates
// and how many fall in the window before today (when todayKnown).
// sizeKnown: size is the log's length in bytes.
void CheckLog(std::string_view baseDirectory, bool sizeKnown, std::uint32_t size, bool todayKnown,
              const SystemDate& today);

// For the summary of a good board: the days a run would chart, and the
// newest of them.
extern std::int16_t DaysInWindow;
extern SystemDate NewestCharted;
