// Files of fixed-size records, and the directory search of the probe.
#pragma once

#include <cstddef>
#include <string_view>

// The open mode for record files: DOS's access and sharing bits.
constexpr int ReadWriteDenyNone = 0x42;
constexpr int ReadOnlyCompatible = 0x00;

// Set once at start-up, before any file is opened.
void SetRecordFileMode(int openMode);

struct RecordFile {
  int handle = -1;
};

// Each returns 0 or a DOS error number.
int OpenRecordFile(RecordFile& file, std::string_view dosName);
int SeekRecordFile(RecordFile& file, long recordIndex, std::size_t recordSize);
// A record wholly or partly past the end is 100.
int ReadRecordFile(RecordFile& file, void* record, std::size_t recordSize);
int CloseRecordFile(RecordFile& file);

// The host side shared by every kind of file: open a DOS name with host
// flags (a directory is refused, as DOS does), and close a handle.
int OpenDosHandle(std::string_view dosName, int hostFlags, const char* operation, int& handle);
int CloseDosHandle(int& handle, const char* operation);

// Find-first with attribute mask 0: true for an ordinary file (a symbolic
// link is followed); directories and other kinds of file do not match.
bool FindOrdinaryFile(std::string_view dosName);
