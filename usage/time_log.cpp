#include "usage/time_log.h"

#include "dos/record_file.h"
#include "dos/run_error.h"
#include "dos/short_string.h"

LogRecord CurrentLogRecord;

namespace {
std::array<std::uint8_t, LogRecordSize> RecordBytes;
}

void ReadLogRecord(std::string_view baseDirectory, std::int16_t index) {
  ShortString<255> name(baseDirectory);
  name.Append("tmlogger.xbs");
  DosHandle file;
  CheckIo(OpenRecordFile(file, name.View()), "ReadLogRecord(open)");
  CheckIo(SeekRecordFile(file, static_cast<std::uint16_t>(index), LogRecordSize), "ReadLogRecord(seek)");
  DosError readError = ReadRecordFile(file, RecordBytes.data(), LogRecordSize);
  if (readError.Failed()) {
    (void)CloseRecordFile(file);  // the read's error is the one to report
    StopWithRunError(readError, "ReadLogRecord(read)");
  }
  CheckIo(CloseRecordFile(file), "ReadLogRecord(close)");
  CurrentLogRecord.date = static_cast<DosDate>(static_cast<std::uint16_t>(RecordBytes[0] | RecordBytes[1] << 8U));
  CurrentLogRecord.unused = static_cast<std::uint16_t>(RecordBytes[2] | RecordBytes[3] << 8U);
  for (std::uint16_t slot = 0; slot < SlotCount; ++slot) CurrentLogRecord.SlotBytes[slot] = RecordBytes[4U + slot];
}

bool PackDosDate(const SystemDate& date, DosDate& packed) {
  if (date.year < 1980 || date.year > 2107) return false;
  // Unsigned 16-bit all the way: (2107 - 1980) * 512 does not fit a signed
  // 16-bit int.
  const auto bits = static_cast<std::uint16_t>(static_cast<std::uint16_t>(date.year - 1980U) * 512U +
                                               static_cast<std::uint16_t>(date.month * 32U) + date.day);
  packed = static_cast<DosDate>(bits);
  return true;
}

DosDate TodayDosDate() {
  DosDate packed = 0;
  if (!PackDosDate(ReadSystemDate(), packed)) StopWithRunError(RangeCheckError, "TodayDosDate");
  return packed;
}
