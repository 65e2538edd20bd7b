#include "usage/aggregate.h"

#include "host/environment_lookup.h"
#include "usage/calendar.h"

std::array<std::int16_t, BinCount> UsageBins{};
std::int16_t DaysFound = 0;

// The window is counted in calendar days: on the packed value, which runs
// through day 31 of every month, it would lose days before the 14th.
bool DateInWindow(DosDate date, const SystemDate& today) {
  SystemDate day;
  if (!UnpackDosDate(date, day)) return false;
  const std::int32_t back = DayNumber(today.year, today.month, today.day) - DayNumber(day.year, day.month, day.day);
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
