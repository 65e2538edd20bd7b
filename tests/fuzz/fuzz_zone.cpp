// Arbitrary bytes as /etc/localtime: the reader takes them or refuses
// them, and reads nothing past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tests/seams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Before the first transition of most zones, now, and past 2038.
  for (std::int64_t now : {-2000000000LL, 0LL, 1779278400LL, 4102444800LL}) {
    SystemDate date;
    if (ReadZoneBytes(bytes, now, date) && (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31))
      std::abort();
  }
  return 0;
}
