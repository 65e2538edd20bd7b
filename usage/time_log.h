// The board's time log, "tmlogger.xbs": one 725-byte record a day.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dos/host.h"

using DosDate = std::int16_t;

constexpr std::uint16_t LogRecordSize = 725;
constexpr std::uint16_t SlotCount = 721;

struct LogRecord {
  DosDate date = 0;
  std::uint16_t unused = 0;
  std::array<std::uint8_t, SlotCount> SlotBytes{};
};

extern LogRecord CurrentLogRecord;

// Reads record index of base + "tmlogger.xbs" into CurrentLogRecord: 0, or
// the error and the step it stopped at.
DosError LoadLogRecord(std::string_view baseDirectory, std::int16_t index, const char*& location);
// Reads record index of base + "tmlogger.xbs" into CurrentLogRecord; any
// failure stops the run with the error report.
void ReadLogRecord(std::string_view baseDirectory, std::int16_t index);

// The packed form of a calendar date; false outside 1980 to 2107.
bool PackDosDate(const SystemDate& date, DosDate& packed);
// Today's packed date; a system date the packed form cannot hold stops the
// run with error 201.
DosDate TodayDosDate();
