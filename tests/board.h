// Scratch boards for the tests: a directory tree with a time log, a
// configuration and a bulletin directory, and a way to run the programs in
// it with an environment of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/launch.h"

// The date every program run sees unless a test chooses another: no test
// depends on the wall clock or races midnight.
extern const char* const TestToday;  // "2026-05-20"

// What a program's environment needs so that libfaketime shows it today
// (YYYY-MM-DD) at noon, whatever the wall clock says.
std::vector<std::string> ChosenTodayEnvironment(const std::string& today = TestToday);

struct RunOptions {
  long fileSizeLimit = -1;        // bytes, as ulimit -f sets it; -1 for none
  std::string workingDirectory;   // empty: the board's root
  std::string today = TestToday;  // YYYY-MM-DD, through libfaketime; empty: none
  bool closedStandardOutput = false;
};

// A date as the log packs it, for the date `daysAgo` days before TestToday.
std::int16_t PackedDaysAgo(int daysAgo);
std::int16_t PackedDate(int year, int month, int day);

// One 725-byte record: date, two unused bytes, 721 slot bytes.
std::string LogRecordBytes(std::int16_t date, std::uint8_t fill = 0);
std::string LogRecordBytes(std::int16_t date, const std::vector<std::uint8_t>& slots);

// 14 records dated the day before TestToday back to 14 days before it, all
// slots at fill.
std::string RecentLog(std::uint8_t fill = 0);

std::string Repeat(const std::string& text, int count);
// A committed golden bulletin (tests/e2e/golden/NAME).
std::string Golden(const std::string& name);

// A board lives in the test process's ReachableScratch(), mode 0700 until a
// test opens it to the board's user.
class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  // Exactly this name; lstat, so a dangling link exists.
  bool Exists(const std::string& relative) const;
  // This name in any ASCII case at every level: what must not be there is
  // not there under another spelling either.
  bool ExistsInAnyCase(const std::string& relative) const;
  void MakeDirectory(const std::string& relative) const;
  // The names in a directory, sorted, but the lock file runs leave there.
  std::vector<std::string> List(const std::string& relative) const;

  // The usual board, upper-case as DOS leaves it: BBS/QX.CNF naming C:\FILES,
  // BBS/TMLOGGER.XBS, FILES/.
  void MakeStandard(const std::string& log = RecentLog());
  // The environment of the usual board: drive C at the root, QXPATH=C:\BBS.
  std::vector<std::string> StandardEnvironment() const;

  // Runs binary with exactly this environment, followed by what libfaketime
  // needs to show it options.today.
  Outcome Run(const std::string& binary, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const RunOptions& options = {}) const;

 private:
  std::string root_;
};

extern const std::string HourplotBanner;  // the console lines before RunChart
