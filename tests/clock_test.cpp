// The Linux host's own reading of the zone file gives the date glibc gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "dos/posix/process.h"

namespace {

// The reader hands a zone to glibc only past its file's last transition,
// and only when a daylight-saving rule decides there: so a zone without one
// is read to the end, one with one from 1980 up to some instant and never
// again after it. Any other refusal sends to glibc (and its heap) a zone the
// reader should have read, and fails here.
TEST(ReadZoneDate, AgreesWithTheCLibraryFrom1980To2106) {
  struct Zone {
    const char* name;
    bool daylightSaving;  // a rule past the last transition
  };
  const Zone zones[] = {{"UTC", false},
                        {"Europe/Berlin", true},
                        {"America/New_York", true},
                        {"Australia/Lord_Howe", true},
                        {"Asia/Kathmandu", false},
                        {"Pacific/Kiritimati", false},
                        {"Pacific/Pago_Pago", false},
                        {"America/St_Johns", true}};
  int found = 0;
  for (const Zone& zone : zones) {
    const std::string path = std::string("/usr/share/zoneinfo/") + zone.name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    ++found;
    setenv("TZ", (":" + path).c_str(), 1);
    tzset();
    std::int64_t firstRefused = 0;
    // Every 101 h 13 min: every hour of the day, near every change.
    for (std::int64_t now = 315532800; now < 4291747200; now += 101 * 3600 + 13 * 60) {
      SystemDate date;
      if (!ReadZoneDate(path.c_str(), now, date)) {
        if (firstRefused == 0) firstRefused = now;
        continue;
      }
      ASSERT_EQ(firstRefused, 0) << zone.name << ": refused at " << firstRefused << ", read again at " << now;
      const auto when = static_cast<std::time_t>(now);
      std::tm parts{};
      ASSERT_NE(localtime_r(&when, &parts), nullptr);
      ASSERT_EQ(date.year, parts.tm_year + 1900) << zone.name << " " << now;
      ASSERT_EQ(date.month, parts.tm_mon + 1) << zone.name << " " << now;
      ASSERT_EQ(date.day, parts.tm_mday) << zone.name << " " << now;
    }
    EXPECT_NE(firstRefused, 315532800) << zone.name << ": refused from 1980 on, which glibc reads";
    if (!zone.daylightSaving) {
      EXPECT_EQ(firstRefused, 0) << zone.name << ": refused at " << firstRefused;
    }
  }
  unsetenv("TZ");
  tzset();
  if (found == 0) GTEST_SKIP() << "no zone files on this machine";
}

TEST(ReadZoneDate, RefusesWhatItCannotRead) {
  SystemDate date;
  EXPECT_FALSE(ReadZoneDate("/nonexistent/zone", 0, date));
  EXPECT_FALSE(ReadZoneDate("/etc/passwd", 0, date));
}

}  // namespace
