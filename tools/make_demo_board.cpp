// Makes a sample board for the demo: DIR/BBS/QX.CNF, DIR/BBS/TMLOGGER.XBS
// with two weeks of usage ending yesterday, and an empty DIR/FILES, upper-case as a DOS board leaves them.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// How busy a single-line board is at a given hour: quiet nights, a busy evening.
double Busy(int hour) {
  static constexpr double byHour[24] = {0.30, 0.15, 0.05, 0.02, 0.02, 0.05, 0.10, 0.20, 0.25, 0.30, 0.35, 0.40,
                                        0.45, 0.40, 0.35, 0.40, 0.55, 0.65, 0.80, 0.90, 0.95, 0.85, 0.65, 0.45};
  // The last slot of a day, 720, gives hour 24, which wraps to midnight's figure.
  return byHour[hour % 24];
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close comes first so that it happens even after a short write; buffered bytes may fail
  // only here.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_board DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  // Results are ignored because the directories may already exist; without BBS the writes below
  // fail. The parent has to come first.
  for (const char* sub : {"", "/BBS", "/FILES"}) mkdir((dir + sub).c_str(), 0755);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  using namespace std::chrono;
  // A day count, so that subtracting days crosses month and year ends correctly.
  sys_days today{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                 day{static_cast<unsigned>(local.tm_mday)}};

  // A fixed seed gives the same usage pattern on each run; only the dates move.
  std::uint32_t seed = 1989;
  std::string log;
  for (int back = 1; back <= 14; ++back) {
    // Packed as year, month and day: 5 March 2024 is 44 * 512 + 3 * 32 + 5 = 22629, or 0x5865,
    // stored low byte first as 65 58.
    year_month_day date{today - days{back}};
    auto packed =
        static_cast<std::uint16_t>((int(date.year()) - 1980) * 512 + static_cast<int>(unsigned(date.month())) * 32 +
                                   static_cast<int>(unsigned(date.day())));
    std::string record(725, '\0');
    record[0] = static_cast<char>(packed & 0xFF);
    record[1] = static_cast<char>(packed >> 8);
    for (int slot = 0; slot < 721; ++slot) {
      seed = seed * 1103515245U + 12345U;
      // The lowest bits of such a generator repeat quickly, so they are dropped; the result is at
      // least 0 and below 1.
      double chance = static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
      // Thirty slots make an hour, so a slot is two minutes; slot 45 uses the chance of hour 1.
      record[4 + static_cast<std::size_t>(slot)] = chance < Busy(slot / 30) ? 1 : 0;
    }
    log += record;
  }
  bool ok =
      WriteFile(dir + "/BBS/TMLOGGER.XBS", log) &&
      WriteFile(dir + "/BBS/QX.CNF", "BN=The Demo Board\r\nSM=C:\\BBS\\MSG\r\nDD=C:\\FILES\r\nLN=\r\nLR=\r\n\x1a");
  if (!ok) std::perror(dir.c_str());
  return ok ? 0 : 1;
}
