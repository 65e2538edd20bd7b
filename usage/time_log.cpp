#include "usage/time_log.h"

#include "dos/dos_error.h"
#include "dos/dos_file.h"
#include "dos/run_error.h"
#include "dos/short_string.h"

LogRecord CurrentLogRecord;

void ReadLogRecord(std::string_view baseDirectory, std::int16_t index) {
  ShortString<255> name(baseDirectory);
  name.Append("tmlogger.xbs");
  RecordFile file;
  CheckIo(OpenRecordFile(file, name.View()), "ReadLogRecord(open)");
  CheckIo(SeekRecordFile(file, index, LogRecordSize), "ReadLogRecord(seek)");
  std::array<std::uint8_t, LogRecordSize> bytes{};
  int readError = ReadRecordFile(file, bytes.data(), bytes.size());
  if (readError != 0) {
    CloseRecordFile(file);  // the read's error is the one to report
    StopWithRunError(readError, "ReadLogRecord(read)");
  }
  CheckIo(CloseRecordFile(file), "ReadLogRecord(close)");
  CurrentLogRecord.date = static_cast<DosDate>(bytes[0] | bytes[1] << 8);
  CurrentLogRecord.unused = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
  for (std::size_t slot = 0; slot < SlotCount; ++slot) CurrentLogRecord.SlotBytes[slot] = bytes[4 + slot];
}

bool PackDosDate(const CalendarDate& date, DosDate& packed) {
  if (date.year < 1980 || date.year > 2107) return false;
  unsigned bits = static_cast<unsigned>((date.year - 1980) * 512 + date.month * 32 + date.day);
  packed = static_cast<DosDate>(static_cast<std::uint16_t>(bits));
  return true;
}

CalendarDate TodayDate() {
  CalendarDate today = ReadSystemDate();
  DosDate packed = 0;
  if (!PackDosDate(today, packed)) StopWithRunError(RangeCheckError, "TodayDosDate");
  return today;
}

DosDate TodayDosDate() {
  DosDate packed = 0;
  PackDosDate(TodayDate(), packed);
  return packed;
}
