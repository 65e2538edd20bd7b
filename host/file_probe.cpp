#include "host/file_probe.h"

#include "dos/record_file.h"

bool FileExists(std::string_view name) {
  // The DOS copy of the name holds 249 characters and its zero.
  if (name.size() >= 250) return false;
  if (!FindOrdinaryFile(name)) return false;
  DosHandle file;
  if (OpenRecordFile(file, name).Failed()) return false;
  return !CloseRecordFile(file).Failed();
}
