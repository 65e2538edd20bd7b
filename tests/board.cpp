#include "tests/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

const std::string HourplotBanner =
    "\r\n hourplot version 2.2 by Vandrel  7/2/89 \r\n     note: this is the \"pure ascii\" version \r\n\r\n";
const std::string Hourplot21Banner = "\r\n hourplot version 2.1 by Vandrel  7/2/89 \r\n\r\n";

std::int16_t PackedDate(int year, int month, int day) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day));
}

const char* const TestToday = "2026-05-20";

std::int16_t PackedDaysAgo(int daysAgo) {
  using namespace std::chrono;
  constexpr year_month_day today{year{2026}, month{5}, day{20}};
  year_month_day then{sys_days{today} - days{daysAgo}};
  return PackedDate(int(then.year()), static_cast<int>(unsigned(then.month())), static_cast<int>(unsigned(then.day())));
}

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
  for (int back = 1; back <= 14; ++back) log += LogRecordBytes(PackedDaysAgo(back), fill);
  return log;
}

std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

Board::Board() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/hourplot-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
}

Board::~Board() {
  std::string command = "rm -rf '" + root_ + "'";
  if (std::system(command.c_str()) != 0) return;
}

void Board::Write(const std::string& relative, const std::string& bytes) const {
  std::ofstream file(Path(relative), std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + relative);
}

namespace {
std::string Slurp(const std::string& path, const char* missing = "") {
  int handle = open(path.c_str(), O_RDONLY);
  if (handle < 0) return missing;
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(handle, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  close(handle);
  return bytes;
}
}  // namespace

std::string Board::Read(const std::string& relative) const { return Slurp(Path(relative), "<missing>"); }

std::string Golden(const std::string& name) {
  return Slurp(std::string(HOURPLOT_GOLDEN_DIR) + "/" + name, "<no golden file>");
}

bool Board::Exists(const std::string& relative) const {
  struct stat info {};
  return lstat(Path(relative).c_str(), &info) == 0;
}

void Board::MakeDirectory(const std::string& relative) const {
  if (mkdir(Path(relative).c_str(), 0777) != 0) throw std::runtime_error("mkdir " + relative);
}

std::vector<std::string> Board::List(const std::string& relative) const {
  std::vector<std::string> names;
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
  return {"LD_PRELOAD=" FAKETIME_LIBRARY, "FAKETIME=@" + today + " 12:00:00", "FAKETIME_DONT_FAKE_MONOTONIC=1",
          std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != '\0' ? asan + std::string(":") : "") +
              "verify_asan_link_order=0"};
}

RunResult Board::Run(const std::string& binary, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, const RunOptions& options) const {
  std::string outPath = root_ + "/.stdout";
  std::string errPath = root_ + "/.stderr";
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> block = environment;
  if (!options.today.empty()) {
    std::vector<std::string> today = ChosenTodayEnvironment(options.today);
    block.insert(block.end(), today.begin(), today.end());
  }
  std::vector<char*> envp;
  for (const auto& entry : block) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(250);
    const std::string& cwd = options.workingDirectory.empty() ? root_ : options.workingDirectory;
    if (chdir(cwd.c_str()) != 0) _exit(251);
    if (options.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(252);
    }
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(253);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // libfaketime, preloaded without its wrapper, does not always remove the
  // shared memory it makes under the program's process id.
  for (const char* name : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"})
    unlink((name + std::to_string(child)).c_str());
  RunResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return result;
}
