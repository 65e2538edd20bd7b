// Files of fixed-size records, and the directory search of the probe.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/host.h"

// The open mode of record files: read/write access, deny-none sharing.
constexpr std::uint8_t ReadWriteDenyNone = 0x42;

// Set once at start-up, before any file is opened.
void SetRecordFileMode(std::uint8_t openMode);

// Each returns 0 or a DOS error number. Names are DOS names; one over 79
// characters or ending in a separator is path not found (3).
DosError OpenRecordFile(DosHandle& file, std::string_view name);
DosError SeekRecordFile(DosHandle& file, std::uint16_t recordIndex, std::uint16_t recordSize);
// A record wholly or partly past the end is 100.
DosError ReadRecordFile(DosHandle& file, void* record, std::uint16_t recordSize);
DosError CloseRecordFile(DosHandle& file);

// Find first with attribute mask 0: an ordinary file of that name exists.
bool FindOrdinaryFile(std::string_view name);
