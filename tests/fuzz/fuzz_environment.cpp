// Arbitrary bytes as the environment block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/environment_lookup.h"
#include "tests/seams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetEnvironmentBlock(std::string_view(reinterpret_cast<const char*>(data), size));
  LookupBasePath();
  // A path of 250 characters or more may lack the closing backslash; the checks on its characters
  // below apply at any length.
  if (!BasePath.Empty() && BasePath.Length() < 250 && BasePath.Last() != '\\') std::abort();
  for (char c : BasePath.View())
    if (c == '=' || (c >= 'a' && c <= 'z') || c == '\0') std::abort();
  return 0;
}
