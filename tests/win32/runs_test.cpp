// Whole runs of hourplot.exe against each other, a reader, a kill and
// Ctrl-C: what a case with one run at a time cannot show. The program is
// ..\..\hourplot.exe beside this one; the boards are made here, dated from
// the real clock. The Ctrl-C tests need a console: run this under a
// pseudo-terminal (tests/win32/under_pty.py), as make test-windows does.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/scratch.h"

namespace {

constexpr DWORD ControlCExit = 0xC000013AUL;
constexpr DWORD HangGuardMilliseconds = 120000;  // a hang, never a verdict
constexpr std::size_t RecordSize = 725;
constexpr DWORD AccessDeniedExit = 5;  // a held bulletin's retries ran out
constexpr int MissedAttempts = 10;

std::string ProgramPath() {
  char own[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string path(own, length);
  return path.substr(0, path.find_last_of('\\') + 1) + "..\\..\\hourplot.exe";
}

std::string ReadFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// 14 day records dated 1 to 14 days back, every slot in use or one in
// every `every`.
std::string TimeLog(int every) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  FILETIME today{};
  SystemTimeToFileTime(&now, &today);
  std::string log;
  for (int back = 1; back <= 14; ++back) {
    ULARGE_INTEGER at{};
    at.LowPart = today.dwLowDateTime;
    at.HighPart = today.dwHighDateTime;
    at.QuadPart -= static_cast<std::uint64_t>(back) * 24 * 3600 * 10000000ULL;
    FILETIME day{at.LowPart, at.HighPart};
    SYSTEMTIME date{};
    FileTimeToSystemTime(&day, &date);
    const unsigned packed = (date.wYear - 1980U) * 512U + date.wMonth * 32U + date.wDay;
    std::string record(RecordSize, '\0');
    for (std::size_t slot = 4; slot < RecordSize; slot += static_cast<std::size_t>(every)) record[slot] = 1;
    record[0] = static_cast<char>(packed & 0xFF);
    record[1] = static_cast<char>(packed >> 8);
    record[2] = record[3] = 0;
    log += record;
  }
  return log;
}

// A board with two homes, BBS1 and BBS2, of different usage, whose
// bulletins both go to FILES.
class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeScratchDirectory("hourplot-runs-", root_);
    for (const char* directory : {"\\BBS1", "\\BBS2", "\\FILES"})
      ASSERT_TRUE(CreateDirectoryA((root_ + directory).c_str(), nullptr));
    const std::string config = "SM=" + root_ + "\\MSG\r\nDD=" + root_ + "\\FILES\r\nLN=1\r\nLR=" + root_ + "\\LAN\r\n";
    for (int home = 1; home <= 2; ++home) {
      WriteFile(Home(home) + "\\QX.CNF", config);
      WriteFile(Home(home) + "\\TMLOGGER.XBS", TimeLog(home * 2 - 1));
    }
    WriteFile(Files("OTHER.TXT"), "another file\r\n");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    nul_ = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul_, INVALID_HANDLE_VALUE);
  }

  void TearDown() override {
    CloseHandle(nul_);
    RemoveScratchDirectory(root_);
  }

  std::string Home(int home) const { return root_ + "\\BBS" + std::to_string(home); }
  std::string Files(const char* name) const { return root_ + "\\FILES\\" + name; }

  // A run of the board's home, on this process's console (if any) with
  // its standard handles on NUL.
  PROCESS_INFORMATION Start(int home) {
    SetEnvironmentVariableA("QXPATH", Home(home).c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul_;
    startup.hStdOutput = nul_;
    startup.hStdError = nul_;
    std::string commandLine = "hourplot BULL1";
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessA(ProgramPath().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process))
        << ProgramPath() << " error " << GetLastError();
    SetEnvironmentVariableA("QXPATH", nullptr);
    return process;
  }

  static DWORD Finish(PROCESS_INFORMATION& process) {
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, HangGuardMilliseconds) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
  }

  DWORD Run(int home) {
    PROCESS_INFORMATION process = Start(home);
    return Finish(process);
  }

  // The bulletin directory's names, sorted, joined by blanks.
  std::string Listing() const { return ListScratchDirectory(root_ + "\\FILES"); }

  bool TemporaryFileThere() const {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root_ + "\\FILES\\~HP*.TMP").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  }

  // The pair a run of each home writes, by itself.
  struct Pair {
    std::string plain;
    std::string colour;
    bool operator==(const Pair&) const = default;
  };
  Pair Bulletins() const { return {ReadFile(Files("BULL1")), ReadFile(Files("BULL1.cbs"))}; }
  void MakeReferencePairs() {
    for (int home = 1; home <= 2; ++home) {
      ASSERT_EQ(Run(home), 0U);
      pairs_[home - 1] = Bulletins();
    }
    ASSERT_TRUE(pairs_[0].plain != pairs_[1].plain && pairs_[0].colour != pairs_[1].colour);
  }

  // A caller holding a bulletin without delete sharing: the run waits in
  // its retries with its temporary file written.
  HANDLE Hold(const char* name) const {
    HANDLE held = CreateFileA(Files(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE) << name;
    return held;
  }

  // Until a run of the second home over the first home's pair has a
  // temporary file there: for the plain bulletin, or once its plain one is
  // in place, for the colour one. False when the run ended first.
  bool WaitForTemporary(PROCESS_INFORMATION& process, bool colour) {
    while (!(TemporaryFileThere() && (!colour || ReadFile(Files("BULL1")) == pairs_[1].plain)))
      if (WaitForSingleObject(process.hProcess, 1) != WAIT_TIMEOUT) return false;
    return true;
  }

  // A run of the second home stopped by stop() while it waits on the held
  // bulletin, with its temporary file written. The run gives up on a held
  // bulletin after its retries; a test thread starved for that long has
  // missed the moment, which is no verdict: that attempt is made again.
  template <typename Stop>
  DWORD StopWhileHeld(const char* held, Stop stop) {
    DWORD code = 0;
    for (int attempt = 0; attempt < MissedAttempts; ++attempt) {
      EXPECT_EQ(Run(1), 0U);
      HANDLE hold = Hold(held);
      PROCESS_INFORMATION process = Start(2);
      if (WaitForTemporary(process, held[5] == '.')) stop(process);
      code = Finish(process);
      CloseHandle(hold);
      if (code != AccessDeniedExit) return code;
    }
    ADD_FAILURE() << "the run was never caught while it waited on " << held;
    return code;
  }

  std::string root_;
  HANDLE nul_ = INVALID_HANDLE_VALUE;
  Pair pairs_[2];
};

TEST_F(Runs, AReaderAlwaysFindsTheBulletins) {
  MakeReferencePairs();
  std::atomic<bool> done{false};
  std::atomic<int> opens{0};
  std::atomic<int> failed{0};
  std::thread reader([&] {
    while (!done) {
      for (const char* name : {"BULL1", "BULL1.cbs"}) {
        HANDLE file =
            CreateFileA(Files(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ++opens;
        if (file == INVALID_HANDLE_VALUE)
          ++failed;
        else
          CloseHandle(file);
      }
    }
  });
  for (int run = 0; run < 10; ++run) EXPECT_EQ(Run(1 + run % 2), 0U);
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0) << "of " << opens << " opens";
  EXPECT_EQ(Listing(), "BULL1 BULL1.cbs OTHER.TXT");
}

TEST_F(Runs, TwoRunsAtOnceTakeTurns) {
  MakeReferencePairs();
  for (int round = 0; round < 120; ++round) {
    PROCESS_INFORMATION first = Start(1);
    PROCESS_INFORMATION second = Start(2);
    EXPECT_EQ(Finish(first), 0U) << "round " << round;
    EXPECT_EQ(Finish(second), 0U) << "round " << round;
    const Pair pair = Bulletins();
    EXPECT_TRUE(pair == pairs_[0] || pair == pairs_[1]) << "round " << round << ": a pair of two runs";
    ASSERT_EQ(Listing(), "BULL1 BULL1.cbs OTHER.TXT") << "round " << round;
  }
}

TEST_F(Runs, AKilledRunIsCleanedUpAfter) {
  MakeReferencePairs();
  for (const char* held : {"BULL1", "BULL1.cbs"}) {
    const DWORD code =
        StopWhileHeld(held, [](PROCESS_INFORMATION& process) { TerminateProcess(process.hProcess, 99); });
    EXPECT_EQ(code, 99U);
    EXPECT_EQ(Run(1), 0U) << "after a run killed at " << held;
    EXPECT_TRUE(Bulletins() == pairs_[0]);
    EXPECT_EQ(Listing(), "BULL1 BULL1.cbs OTHER.TXT") << "after a run killed at " << held;
  }
}

BOOL WINAPI LetTheRunHaveIt(DWORD /*event*/) { return TRUE; }

bool HaveConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

TEST_F(Runs, CtrlCRemovesTheTemporaryFile) {
  ASSERT_TRUE(HaveConsole()) << "no console: run under a pseudo-terminal";
  MakeReferencePairs();
  ASSERT_TRUE(SetConsoleCtrlHandler(LetTheRunHaveIt, TRUE));
  const DWORD code = StopWhileHeld("BULL1.cbs", [](PROCESS_INFORMATION&) {
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  });
  EXPECT_EQ(code, ControlCExit);
  SetConsoleCtrlHandler(LetTheRunHaveIt, FALSE);
  EXPECT_TRUE(ReadFile(Files("BULL1")) == pairs_[1].plain) << "the new one";
  EXPECT_TRUE(ReadFile(Files("BULL1.cbs")) == pairs_[0].colour) << "last night's, untouched";
  EXPECT_EQ(Listing(), "BULL1 BULL1.cbs OTHER.TXT");
}

// Windows sends Ctrl-Break to a process group; wine refuses to send it at
// all (error 6), and then there is nothing to see.
TEST_F(Runs, CtrlBreakRemovesTheTemporaryFile) {
  ASSERT_TRUE(HaveConsole()) << "no console: run under a pseudo-terminal";
  MakeReferencePairs();
  ASSERT_TRUE(SetConsoleCtrlHandler(LetTheRunHaveIt, TRUE));
  ASSERT_EQ(Run(1), 0U);
  HANDLE hold = Hold("BULL1.cbs");
  PROCESS_INFORMATION process = Start(2);
  WaitForTemporary(process, true);
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
  const DWORD error = GetLastError();
  if (!sent) TerminateProcess(process.hProcess, 0);
  const DWORD code = Finish(process);
  CloseHandle(hold);
  SetConsoleCtrlHandler(LetTheRunHaveIt, FALSE);
  if (!sent) GTEST_SKIP() << "Ctrl-Break not sent (error " << error << ")";
  EXPECT_EQ(code, ControlCExit);
  EXPECT_EQ(Listing(), "BULL1 BULL1.cbs OTHER.TXT");
}

}  // namespace
