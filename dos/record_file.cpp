/*
 * Opens, seeks, reads and closes files of fixed-size records through the host calls. One open
 * mode, set beforehand and kept here, serves the opens.
 */
#include "dos/record_file.h"

namespace {
std::uint8_t RecordFileMode = ReadWriteDenyNone;
}

void SetRecordFileMode(std::uint8_t openMode) { RecordFileMode = openMode; }

DosError OpenRecordFile(DosHandle& file, std::string_view name) {
  DosName dosName;
  if (DosError error = MakeDosName(name, dosName); error.Failed()) return error;
  return OpenHostFile(dosName, RecordFileMode, file);
}

DosError SeekRecordFile(DosHandle& file, std::uint16_t recordIndex, std::uint16_t recordSize) {
  // Widened before multiplying, so even 65535 * 65535 = 4294836225 still fits in 32 bits.
  return SeekHostFile(file, static_cast<std::uint32_t>(recordIndex) * recordSize);
}

DosError ReadRecordFile(DosHandle& file, void* record, std::uint16_t recordSize) {
  auto* bytes = static_cast<unsigned char*>(record);
  std::uint16_t done = 0;
  while (done < recordSize) {
    std::uint16_t got = 0;
    if (DosError error = ReadHostFile(file, bytes + done, static_cast<std::uint16_t>(recordSize - done), got);
        error.Failed())
      return error;
    // No bytes before the record is full means the file ended, even partway through it: 100.
    if (got == 0) return DiskReadError;
    done = static_cast<std::uint16_t>(done + got);
  }
  return NoError;
}

DosError CloseRecordFile(DosHandle& file) { return CloseHostFile(file); }

bool FindOrdinaryFile(std::string_view name) {
  DosName dosName;
  // The DosName argument selects the host's overload, so this does not call itself.
  return !MakeDosName(name, dosName).Failed() && FindOrdinaryFile(dosName);
}
