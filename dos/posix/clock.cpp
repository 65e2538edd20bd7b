// The local date on Linux. The zone file is read here into a static
// buffer: glibc's localtime allocates five times to give the same answer.
// Anything this reader does not follow (a TZ variable, leap seconds, a
// daylight-saving rule past the file's last transition) goes to glibc.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "dos/host.h"
#include "dos/posix/testing.h"

namespace {

std::array<unsigned char, 16384> ZoneFile;

std::int64_t BigEndian(const unsigned char* bytes, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8U | bytes[i];
  // Sign-extend what was read.
  const unsigned shift = 64U - 8U * static_cast<unsigned>(size);
  return static_cast<std::int64_t>(value << shift) >> shift;
}

std::uint64_t Count(const unsigned char* bytes) {
  return std::uint64_t{bytes[0]} << 24U | std::uint64_t{bytes[1]} << 16U | std::uint64_t{bytes[2]} << 8U | bytes[3];
}

enum class Zone { Read, Unusable, NotAFile };

// The whole zone file into ZoneFile, without blocking: anything but a
// regular file (a FIFO would hang the run) is refused.
Zone LoadZoneFile(const char* path, std::size_t& size) {
  int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file < 0) return Zone::Unusable;
  struct stat info {};
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(file);
    return Zone::NotAFile;
  }
  size = 0;
  for (;;) {
    ssize_t n = read(file, ZoneFile.data() + size, ZoneFile.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
    // The size fstat gave is all there is: no read to find the end.
    if (size == ZoneFile.size() || (info.st_size > 0 && size >= static_cast<std::size_t>(info.st_size))) break;
  }
  close(file);
  return Zone::Read;
}

// One block of a zone file: its header's six counts, each taken unsigned,
// and the bytes of its data, checked against the bytes there are.
struct ZoneBlock {
  std::uint64_t isUt, isStd, leaps, times, types, chars;
  std::uint64_t DataSize(std::uint64_t timeSize) const {
    return times * (timeSize + 1) + types * 6 + chars + leaps * (timeSize + 4) + isStd + isUt;
  }
};

// The block whose header starts at offset, when all of it lies within
// size bytes.
bool ReadZoneBlock(std::size_t offset, std::size_t size, std::uint64_t timeSize, ZoneBlock& block) {
  if (offset > size || size - offset < 44 || std::memcmp(ZoneFile.data() + offset, "TZif", 4) != 0) return false;
  const unsigned char* counts = ZoneFile.data() + offset + 20;
  block = {Count(counts),      Count(counts + 4),  Count(counts + 8),
           Count(counts + 12), Count(counts + 16), Count(counts + 20)};
  const std::uint64_t room = size - offset - 44;
  for (std::uint64_t count : {block.isUt, block.isStd, block.leaps, block.times, block.types, block.chars})
    if (count > room) return false;
  return block.DataSize(timeSize) <= room;
}

// The offset from UTC at now of the zone file at path; Unusable when the
// file is missing, unusual, or needs its rule string.
Zone ParseZoneFile(std::size_t size, std::int64_t now, std::int64_t& offset);

Zone ZoneOffset(const char* path, std::int64_t now, std::int64_t& offset) {
  std::size_t size = 0;
  if (Zone loaded = LoadZoneFile(path, size); loaded != Zone::Read) return loaded;
  return ParseZoneFile(size, now, offset);
}

// The first size bytes of ZoneFile.
Zone ParseZoneFile(std::size_t size, std::int64_t now, std::int64_t& offset) {
  if (size == ZoneFile.size()) return Zone::Unusable;  // larger than any zone file
  ZoneBlock block{};
  if (!ReadZoneBlock(0, size, 4, block)) return Zone::Unusable;
  // Version 2 and later repeat the data with 64-bit times after the first.
  std::size_t header = 0;
  std::uint64_t timeSize = 4;
  if (ZoneFile[4] >= '2') {
    header = 44 + static_cast<std::size_t>(block.DataSize(4));
    timeSize = 8;
    if (!ReadZoneBlock(header, size, timeSize, block)) return Zone::Unusable;
  }
  if (block.leaps != 0 || block.types == 0) return Zone::Unusable;
  const unsigned char* data = ZoneFile.data() + header + 44;
  const unsigned char* indexes = data + block.times * timeSize;
  const unsigned char* typeInfo = indexes + block.times;
  const auto width = static_cast<int>(timeSize);

  std::uint64_t passed = 0;
  while (passed < block.times && BigEndian(data + passed * timeSize, width) <= now) ++passed;
  const std::uint64_t type = passed > 0 ? indexes[passed - 1] : 0;
  if (passed == block.times && timeSize == 8) {
    // Past the last transition the rule string at the end decides; a rule
    // with daylight saving is left to glibc.
    const unsigned char* footer = data + block.DataSize(timeSize);
    for (const unsigned char* c = footer; c < ZoneFile.data() + size; ++c)
      if (*c == ',') return Zone::Unusable;
  }
  if (type >= block.types) return Zone::Unusable;
  offset = BigEndian(typeInfo + 6 * type, 4);
  return Zone::Read;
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

SystemDate DateAt(std::int64_t local) { return DateOfDay(local >= 0 ? local / 86400 : (local - 86399) / 86400); }

}  // namespace

bool ReadZoneDate(const char* zoneFile, std::int64_t now, SystemDate& date) {
  std::int64_t offset = 0;
  if (ZoneOffset(zoneFile, now, offset) != Zone::Read) return false;
  date = DateAt(now + offset);
  return true;
}

#ifdef HOURPLOT_TESTING
bool ReadZoneBytes(std::string_view bytes, std::int64_t now, SystemDate& date) {
  const std::size_t size = bytes.size() < ZoneFile.size() ? bytes.size() : ZoneFile.size();
  std::memcpy(ZoneFile.data(), bytes.data(), size);
  std::int64_t offset = 0;
  if (ParseZoneFile(size, now, offset) != Zone::Read) return false;
  date = DateAt(now + offset);
  return true;
}
#endif

// glibc reads what this reader does not follow; something not a file at
// /etc/localtime, which glibc would wait on for ever, and glibc's own
// failure give UTC.
SystemDate ReadLocalDate() {
  const std::time_t now = std::time(nullptr);
  if (std::getenv("TZ") == nullptr) {
    std::int64_t offset = 0;
    const Zone zone = ZoneOffset("/etc/localtime", now, offset);
    if (zone == Zone::Read) return DateAt(now + offset);
    if (zone == Zone::NotAFile) return DateAt(now);
  }
  std::tm parts{};
  if (localtime_r(&now, &parts) == nullptr) return DateAt(now);
  return {static_cast<std::uint16_t>(parts.tm_year + 1900), static_cast<std::uint8_t>(parts.tm_mon + 1),
          static_cast<std::uint8_t>(parts.tm_mday)};
}
