/*
 * Reads one day's record at a time from the log into CurrentLogRecord, opening and closing the
 * file on each call. LoadLogRecord hands an error back with the step it reached, while
 * ReadLogRecord passes both to CheckIo. Each successful load overwrites the last record, so use it
 * before loading another.
 */
#include "usage/time_log.h"

#include "dos/record_file.h"
#include "dos/run_error.h"
#include "dos/short_string.h"

LogRecord CurrentLogRecord;

namespace {
std::array<std::uint8_t, LogRecordSize> RecordBytes;
}

DosError LoadLogRecord(std::string_view baseDirectory, std::int16_t index, const char*& location) {
  ShortString<255> name(baseDirectory);
  name.Append("tmlogger.xbs");
  DosHandle file;
  // Set ahead of each step, so a failure is reported under the right name.
  location = "ReadLogRecord(open)";
  if (DosError error = OpenRecordFile(file, name.View()); error.Failed()) return error;
  location = "ReadLogRecord(seek)";
  DosError error = SeekRecordFile(file, static_cast<std::uint16_t>(index), LogRecordSize);
  if (!error.Failed()) {
    location = "ReadLogRecord(read)";
    error = ReadRecordFile(file, RecordBytes.data(), LogRecordSize);
  }
  if (error.Failed()) {
    (void)CloseRecordFile(file);  // the first error is the one to report
    return error;
  }
  location = "ReadLogRecord(close)";
  if (error = CloseRecordFile(file); error.Failed()) return error;
  // Decoded only after the close succeeds, so a failed load leaves the previous record in place.
  // Words are built low byte first: 65 58 becomes 0x5865.
  CurrentLogRecord.date = static_cast<DosDate>(static_cast<std::uint16_t>(RecordBytes[0] | RecordBytes[1] << 8U));
  CurrentLogRecord.unused = static_cast<std::uint16_t>(RecordBytes[2] | RecordBytes[3] << 8U);
  for (std::uint16_t slot = 0; slot < SlotCount; ++slot) CurrentLogRecord.SlotBytes[slot] = RecordBytes[4U + slot];
  return NoError;
}

void ReadLogRecord(std::string_view baseDirectory, std::int16_t index) {
  const char* location = "";
  const DosError error = LoadLogRecord(baseDirectory, index, location);
  CheckIo(error, location);
}

bool PackDosDate(const SystemDate& date, DosDate& packed) {
  if (date.year < 1980 || date.year > 2107) return false;
  // Unsigned 16-bit all the way: (2107 - 1980) * 512 does not fit a signed
  // 16-bit int.
  const auto bits = static_cast<std::uint16_t>(static_cast<std::uint16_t>(date.year - 1980U) * 512U +
                                               static_cast<std::uint16_t>(date.month * 32U) + date.day);
  // From 2044 on the top bit is set and DosDate turns negative, so unpack or compare it as
  // unsigned.
  packed = static_cast<DosDate>(bits);
  return true;
}

DosDate TodayDosDate() {
  DosDate packed = 0;
  if (!PackDosDate(ReadSystemDate(), packed)) StopWithRunError(RangeCheckError, "TodayDosDate");
  return packed;
}
