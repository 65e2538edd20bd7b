// Scratch boards for the tests: a directory tree with a time log, a
// configuration and a bulletin directory, and a way to run the programs in
// it with an environment of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;
};

struct RunOptions {
  long fileSizeLimit = -1;       // bytes, as ulimit -f sets it; -1 for none
  std::string workingDirectory;  // empty: the board's root
};

// A date as the log packs it, for the local date `daysAgo` days before today.
std::int16_t PackedDaysAgo(int daysAgo);
std::int16_t PackedDate(int year, int month, int day);

// One 725-byte record: date, two unused bytes, 721 slot bytes.
std::string LogRecordBytes(std::int16_t date, std::uint8_t fill = 0);
std::string LogRecordBytes(std::int16_t date, const std::vector<std::uint8_t>& slots);

// 14 records dated yesterday back to 14 days ago, all slots at fill.
std::string RecentLog(std::uint8_t fill = 0);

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
  bool Exists(const std::string& relative) const;
  void MakeDirectory(const std::string& relative) const;
  std::vector<std::string> List(const std::string& relative) const;

  // The usual board: bbs/qx.cnf naming C:\FILES, bbs/tmlogger.xbs, files/.
  void MakeStandard(const std::string& log = RecentLog());
  // The environment of the usual board: drive C at the root, QXPATH=C:\BBS.
  std::vector<std::string> StandardEnvironment() const;

  RunResult Run(const std::string& binary, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const RunOptions& options = {}) const;

 private:
  std::string root_;
};

extern const std::string HourplotBanner;  // the console lines before RunChart
extern const std::string Hourplot21Banner;
