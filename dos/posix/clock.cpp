// The local date on Linux. The zone file is read here into a static
// buffer: glibc's localtime allocates five times to give the same answer.
// Anything this reader does not follow (a TZ variable, leap seconds, a
// daylight-saving rule past the file's last transition) goes to glibc.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dos/host.h"

namespace {

std::array<unsigned char, 16384> ZoneFile;

std::int64_t BigEndian(const unsigned char* bytes, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8U | bytes[i];
  // Sign-extend what was read.
  const unsigned shift = 64U - 8U * static_cast<unsigned>(size);
  return static_cast<std::int64_t>(value << shift) >> shift;
}

// The offset from UTC at now of the zone file at path; false when the file
// is missing, unusual, or needs its rule string.
bool ZoneOffset(const char* path, std::int64_t now, std::int64_t& offset) {
  int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  std::size_t size = 0;
  for (;;) {
    ssize_t n = read(file, ZoneFile.data() + size, ZoneFile.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
    if (size == ZoneFile.size()) break;
  }
  close(file);
  if (size < 44 || size == ZoneFile.size() || std::memcmp(ZoneFile.data(), "TZif", 4) != 0) return false;

  // Version 2 and later repeat the data with 64-bit times after the first.
  const unsigned char* header = ZoneFile.data();
  int timeSize = 4;
  auto count = [&](int index) {
    return static_cast<std::size_t>(BigEndian(header + 20 + 4 * static_cast<std::size_t>(index), 4));
  };
  auto dataSize = [&](int width) {
    return count(3) * static_cast<std::size_t>(width + 1) + count(4) * 6 + count(5) +
           count(2) * static_cast<std::size_t>(width + 4) + count(1) + count(0);
  };
  if (header[4] >= '2') {
    std::size_t second = 44 + dataSize(4);
    if (second + 44 > size || std::memcmp(ZoneFile.data() + second, "TZif", 4) != 0) return false;
    header = ZoneFile.data() + second;
    timeSize = 8;
  }
  const std::size_t times = count(3), types = count(4);
  const unsigned char* data = header + 44;
  if (count(2) != 0 || types == 0 || data + dataSize(timeSize) > ZoneFile.data() + size) return false;
  const unsigned char* indexes = data + times * static_cast<std::size_t>(timeSize);
  const unsigned char* typeInfo = indexes + times;

  std::size_t type = 0;
  std::size_t passed = 0;
  while (passed < times && BigEndian(data + passed * static_cast<std::size_t>(timeSize), timeSize) <= now) ++passed;
  if (passed > 0) type = indexes[passed - 1];
  if (passed == times && timeSize == 8) {
    // Past the last transition the rule string at the end decides; a rule
    // with daylight saving is left to glibc.
    const unsigned char* footer = data + dataSize(timeSize);
    for (const unsigned char* c = footer; c < ZoneFile.data() + size; ++c)
      if (*c == ',') return false;
  }
  if (type >= types) return false;
  offset = BigEndian(typeInfo + 6 * type, 4);
  return true;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
SystemDate DateOfDay(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 0 || year > 65535) return {};
  return {static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

}  // namespace

bool ReadZoneDate(const char* zoneFile, std::int64_t now, SystemDate& date) {
  std::int64_t offset = 0;
  if (!ZoneOffset(zoneFile, now, offset)) return false;
  const std::int64_t local = now + offset;
  date = DateOfDay(local >= 0 ? local / 86400 : (local - 86399) / 86400);
  return true;
}

SystemDate ReadLocalDate() {
  const std::time_t now = std::time(nullptr);
  SystemDate date;
  if (std::getenv("TZ") == nullptr && ReadZoneDate("/etc/localtime", now, date)) return date;
  std::tm parts{};
  if (localtime_r(&now, &parts) == nullptr) return {};
  return {static_cast<std::uint16_t>(parts.tm_year + 1900), static_cast<std::uint8_t>(parts.tm_mon + 1),
          static_cast<std::uint8_t>(parts.tm_mday)};
}
