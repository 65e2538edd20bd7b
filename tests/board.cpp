/*
 * Builds the scratch boards the tests run on and the log bytes that go into them. A Board makes a
 * fresh directory, fills it through Write and MakeDirectory, and removes it when destroyed. Run
 * turns a program name, its arguments and an environment into a Launch and hands that to RunToEnd.
 * The log helpers date their records from the same fixed day that Run shows the programs by
 * default, so a log keeps its age whenever the tests run.
 */
#include "tests/board.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

const std::string HourplotBanner =
    "\r\n hourplot version 2.2 by Vandrel  7/2/89 \r\n     note: this is the \"pure ascii\" version \r\n\r\n";

// 2026-05-20 gives 46 * 512 + 5 * 32 + 20 = 23732. Nothing is checked, so tests can also pack
// dates that do not exist. The unsigned step keeps the low 16 bits, and dates from 2044 on come
// out negative.
std::int16_t PackedDate(int year, int month, int day) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day));
}

const char* const TestToday = "2026-05-20";

std::int16_t PackedDaysAgo(int daysAgo) {
  using namespace std::chrono;
  // This must stay the same day as TestToday, or the records would no longer have the age their
  // callers ask for.
  constexpr year_month_day today{year{2026}, month{5}, day{20}};
  // Counting in sys_days carries over month ends: 20 days back from 20 May is 30 April.
  year_month_day then{sys_days{today} - days{daysAgo}};
  return PackedDate(int(then.year()), static_cast<int>(unsigned(then.month())), static_cast<int>(unsigned(then.day())));
}

// The date is stored low byte first and the slots start at byte 4, so 4 + 721 fills the 725 bytes.
// Slots not given stay zero and those past 721 are dropped.
std::string LogRecordBytes(std::int16_t date, const std::vector<std::uint8_t>& slots) {
  std::string bytes(725, '\0');
  auto bits = static_cast<std::uint16_t>(date);
  bytes[0] = static_cast<char>(bits & 0xFF);
  bytes[1] = static_cast<char>(bits >> 8);
  for (std::size_t i = 0; i < slots.size() && i < 721; ++i) bytes[4 + i] = static_cast<char>(slots[i]);
  return bytes;
}

std::string LogRecordBytes(std::int16_t date, std::uint8_t fill) {
  return LogRecordBytes(date, std::vector<std::uint8_t>(721, fill));
}

std::string RecentLog(std::uint8_t fill) {
  std::string log;
  // The newest record comes first. The oldest, of 6 May, is one day too old for the window of
  // TestToday, so 13 of the 14 are counted.
  for (int back = 1; back <= 14; ++back) log += LogRecordBytes(PackedDaysAgo(back), fill);
  return log;
}

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

Board::Board() {
  std::string pattern = ReachableScratch() + "/board-XXXXXX";
  // mkdtemp replaces the six X's inside pattern itself, so root_ takes the finished name from
  // there.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
}

// A failed removal is passed over, since an exception leaving a destructor would end the test
// program.
Board::~Board() {
  std::string command = "rm -rf '" + root_ + "'";
  if (std::system(command.c_str()) != 0) return;
}

// Replaces a file that is already there. The directory must exist, or the write throws.
void Board::Write(const std::string& relative, const std::string& bytes) const {
  std::ofstream file(Path(relative), std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + relative);
}

std::string Board::Read(const std::string& relative) const { return ReadWholeFile(Path(relative), "<missing>"); }

std::string Golden(const std::string& name) {
  return ReadWholeFile(std::string(HOURPLOT_GOLDEN_DIR) + "/" + name, "<no golden file>");
}

bool Board::Exists(const std::string& relative) const {
  struct stat info {};
  return lstat(Path(relative).c_str(), &info) == 0;
}

// Walks down one level at a time and adds each name as the directory spells it, so the next
// listing opens the real path. For BBS/qx.cnf it lists the root, finds BBS, then lists that and
// finds QX.CNF. A level that is missing or cannot be listed gives false.
bool Board::ExistsInAnyCase(const std::string& relative) const {
  std::string found = root_;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string level = relative.substr(start, end - start);
    start = end + 1;
    // Doubled, leading or trailing slashes give empty levels, which name nothing.
    if (level.empty()) continue;
    bool matched = false;
    if (DIR* listing = opendir(found.c_str())) {
      while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, level.c_str()) == 0) {
          found += "/" + std::string(entry->d_name);
          matched = true;
          break;
        }
      }
      closedir(listing);
    }
    if (!matched) return false;
  }
  return true;
}

void Board::MakeDirectory(const std::string& relative) const {
  if (mkdir(Path(relative).c_str(), 0777) != 0) throw std::runtime_error("mkdir " + relative);
}

std::vector<std::string> Board::List(const std::string& relative) const {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, the same as an empty one.
  DIR* listing = opendir(Path(relative).c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    // The Linux host's lock file stays in a bulletin directory for good.
    if (name != "." && name != ".." && name != ".hourplot.lock") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// The directories come first because Write does not create them.
void Board::MakeStandard(const std::string& log) {
  MakeDirectory("BBS");
  MakeDirectory("FILES");
  Write("BBS/QX.CNF", "SM=C:\\BBS\\MSG\r\nDD=C:\\FILES\r\nLN=1\r\nLR=C:\\LAN\r\n");
  Write("BBS/TMLOGGER.XBS", log);
}

std::vector<std::string> Board::StandardEnvironment() const { return {"HOURPLOT_DRIVE_C=" + root_, "QXPATH=C:\\BBS"}; }

std::vector<std::string> ChosenTodayEnvironment(const std::string& today) {
  // The sanitizer build's runtime would refuse to start after libfaketime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // ASAN options already set are kept in front, joined by a colon: halt_on_error=1 becomes
  // halt_on_error=1:verify_asan_link_order=0. The @ lets the clock run on from noon instead of
  // standing still.
  return {"LD_PRELOAD=" FAKETIME_LIBRARY, "FAKETIME=@" + today + " 12:00:00", "FAKETIME_DONT_FAKE_MONOTONIC=1",
          std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != '\0' ? asan + std::string(":") : "") +
              "verify_asan_link_order=0"};
}

Outcome Board::Run(const std::string& binary, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const RunOptions& options) const {
  Launch launch;
  launch.command.push_back(binary);
  launch.command.insert(launch.command.end(), arguments.begin(), arguments.end());
  launch.environment = environment;
  // An empty today leaves the program on the real clock.
  if (!options.today.empty()) {
    std::vector<std::string> today = ChosenTodayEnvironment(options.today);
    launch.environment.insert(launch.environment.end(), today.begin(), today.end());
  }
  launch.directory = options.workingDirectory.empty() ? root_ : options.workingDirectory;
  launch.fileSizeLimit = options.fileSizeLimit;
  launch.closedStandardOutput = options.closedStandardOutput;
  return RunToEnd(launch, root_);
}
