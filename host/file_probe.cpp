#include "host/file_probe.h"

#include "dos/dos_file.h"

bool FileExists(std::string_view name) {
  // The DOS copy of the name holds 249 characters and its zero.
  if (name.size() >= 250) return false;
  if (!FindOrdinaryFile(name)) return false;
  RecordFile file;
  if (OpenRecordFile(file, name) != 0) return false;
  return CloseRecordFile(file) == 0;
}
