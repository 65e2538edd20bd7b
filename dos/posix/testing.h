// What only the test build of the Linux host offers: the seams a unit test
// sets directly instead of through a whole process.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/host.h"

#ifdef HOURPLOT_TESTING
// Replaces the environment block with the given NAME=value entries, each
// ended by a zero byte; the block ends at an empty entry or the last byte.
void SetEnvironmentBlock(std::string_view block);
void FixSystemDate(SystemDate date);
void UnfixSystemDate();
// The date at now (seconds since 1970, UTC) in the zone of a zone file's
// bytes; false when the bytes are no zone this host reads itself.
bool ReadZoneBytes(std::string_view zoneFile, std::int64_t now, SystemDate& date);
#endif
