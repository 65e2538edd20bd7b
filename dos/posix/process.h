// What the Linux host keeps of its process: the environment block DOS
// would hand over, built from the process's environment.
#pragma once

#include <string_view>

// The value of an entry whose name matches exactly (case-sensitive, as
// Linux names are); false when there is none. The first entry wins, as
// with getenv.
bool FindEnvironmentValue(std::string_view name, std::string_view& value);
