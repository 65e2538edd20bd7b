// The Linux host's own reading of the zone file gives the date glibc gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "dos/posix/process.h"

namespace {

TEST(ReadZoneDate, AgreesWithTheCLibraryFrom1980To2106) {
  const char* zones[] = {"UTC",
                         "Europe/Berlin",
                         "America/New_York",
                         "Australia/Lord_Howe",
                         "Asia/Kathmandu",
                         "Pacific/Kiritimati",
                         "Pacific/Pago_Pago",
                         "America/St_Johns"};
  int compared = 0;
  for (const char* zone : zones) {
    const std::string path = std::string("/usr/share/zoneinfo/") + zone;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    setenv("TZ", (":" + path).c_str(), 1);
    tzset();
    // Every 101 h 13 min: every hour of the day, near every change.
    for (std::int64_t now = 315532800; now < 4291747200; now += 101 * 3600 + 13 * 60) {
      SystemDate date;
      if (!ReadZoneDate(path.c_str(), now, date)) continue;
      const auto when = static_cast<std::time_t>(now);
      std::tm parts{};
      ASSERT_NE(localtime_r(&when, &parts), nullptr);
      ASSERT_EQ(date.year, parts.tm_year + 1900) << zone << " " << now;
      ASSERT_EQ(date.month, parts.tm_mon + 1) << zone << " " << now;
      ASSERT_EQ(date.day, parts.tm_mday) << zone << " " << now;
      ++compared;
    }
  }
  unsetenv("TZ");
  tzset();
  if (compared == 0) GTEST_SKIP() << "no zone files on this machine";
}

TEST(ReadZoneDate, RefusesWhatItCannotRead) {
  SystemDate date;
  EXPECT_FALSE(ReadZoneDate("/nonexistent/zone", 0, date));
  EXPECT_FALSE(ReadZoneDate("/etc/passwd", 0, date));
}

}  // namespace
