// What the Linux host keeps of its process: the environment block DOS
// would hand over, built from the process's environment.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/host.h"

// The value of an entry whose name matches exactly (case-sensitive, as
// Linux names are); false when there is none. The first entry wins, as
// with getenv.
bool FindEnvironmentValue(std::string_view name, std::string_view& value);

// The local date of the system: from the zone file when TZ is not set,
// else from the C library.
SystemDate ReadLocalDate();
// The date at now (seconds since 1970, UTC) in the zone of a zone file;
// false when the file cannot be used (the caller asks the C library).
bool ReadZoneDate(const char* zoneFile, std::int64_t now, SystemDate& date);
