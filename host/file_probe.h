// The probe run before a board file is used.
#pragma once

#include <string_view>

// True when name is found as an ordinary file and opens and closes in the
// open mode for record files. Prints nothing and never stops the run.
bool FileExists(std::string_view name);
