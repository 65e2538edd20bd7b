/* A case's "today" for a program run under qemu-user, where no libfaketime
 * of the guest's processor is installed: preloaded into the guest, it
 * answers time() with the moment FAKETIME names, "@YYYY-MM-DD HH:MM:SS" in
 * local time as libfaketime reads it. The clock stands still there: the
 * programs read the date once a run. Other clocks are left alone. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static time_t FixedMoment(void) {
  static time_t moment = -1;
  if (moment != -1) return moment;
  const char* setting = getenv("FAKETIME");
  struct tm parts = {0};
  if (setting == NULL || sscanf(setting, "@%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                                &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6) {
    fputs("fixed_date: FAKETIME is not @YYYY-MM-DD HH:MM:SS\n", stderr);
    abort();
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = -1;
  moment = mktime(&parts);
  return moment;
}

time_t time(time_t* result) {
  time_t now = FixedMoment();
  if (result != NULL) *result = now;
  return now;
}

/* Built for a 32-bit processor with 64-bit times (as the programs are),
 * time() above is __time64; the 32-bit time() is answered too. */
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
int32_t Time32(int32_t* result) __asm__("time");
int32_t Time32(int32_t* result) {
  int32_t now = (int32_t)FixedMoment();
  if (result != NULL) *result = now;
  return now;
}
#endif
