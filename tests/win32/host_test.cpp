// The Win32 host below the program: what a whole run under wine cannot
// reach (the program's name in the command line, the "=" entries of the
// environment, DOS's find-first going on past a hidden match, the
// attributes a replaced bulletin keeps), and the error table.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dos/host.h"
#include "dos/win32/directory_lock.h"
#include "dos/win32/errors.h"
#include "dos/win32/startup.h"
#include "tests/win32/scratch.h"

namespace {

// Uses EXPECT because ASSERT needs a function returning void. A name that fails to convert is
// recorded as a failure, but the caller still gets it and goes on.
DosName NameOf(const std::string& text) {
  DosName name;
  EXPECT_FALSE(MakeDosName(text, name).Failed()) << text;
  return name;
}

// A fresh directory under the prefix's temporary directory, removed with
// everything in it at the end.
class Scratch : public ::testing::Test {
 protected:
  void SetUp() override { MakeScratchDirectory("hourplot-test-", directory_); }
  // The directory lock belongs to the host code, not to this fixture, so it could outlive a test.
  // It is released before the directory is removed.
  void TearDown() override {
    UnlockDirectory();
    RemoveScratchDirectory(directory_);
  }

  // The name is appended unchanged, so tests can pass a nested path such as NODIR\NONE or a
  // pattern such as ?.LOG.
  std::string Path(const char* name) const { return directory_ + "\\" + name; }

  // Attributes go on last, after the bytes are written and the handle is closed. A failing ASSERT
  // leaves only this helper; the calling test carries on.
  void Make(const char* name, std::string_view bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
    HANDLE file =
        CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
    ASSERT_TRUE(SetFileAttributesA(Path(name).c_str(), attributes));
  }

  // Returns at most 4096 bytes. Any failed open gives "(missing)", and since the open shares
  // reading only, a file that is still open for writing counts as missing too.
  std::string Read(const char* name) const {
    HANDLE file = CreateFileA(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    return bytes.substr(0, got);
  }

  // Every name in the directory, sorted, joined by blanks, as it is once
  // the run has ended.
  std::string Listing() const {
    // This changes state: the lock is gone afterwards, so a test should ask for the listing only
    // after its last step on the host files.
    UnlockDirectory();
    return ListScratchDirectory(directory_);
  }

  std::string directory_;
};

TEST(CommandTail, IsWhatFollowsTheProgramsName) {
  struct Line {
    const char* commandLine;
    const char* tail;
  };
  // A quoted name ends at its closing quote, an unquoted one at the first blank or tab, and that
  // separator stays in the tail. Without a closing quote the whole line is the name and the tail
  // is empty. Quotes among the arguments are left as they are.
  for (const Line& line : {
           Line{R"("C:\Board Tools\hourplot.exe" BULL7)", " BULL7"},
           Line{R"(hourplot BULL7 "a b")", R"( BULL7 "a b")"},
           Line{"hourplot\tBULL7", "\tBULL7"},
           Line{R"("hourplot"BULL7)", "BULL7"},  // the name's quotes end it
           Line{"hourplot", ""},
           Line{R"("C:\no end)", ""},
           Line{"", ""},
       })
    EXPECT_EQ(CommandTailOf(line.commandLine), line.tail) << line.commandLine;
}

// The block, each entry as a string, in order.
std::string EnvironmentEntries() {
  std::string entries;
  std::uint16_t offset = 0;
  // A zero where an entry would begin ends the block. The inner loop steps past each entry's own
  // zero: for "A=1", "B=2" the entries start at offsets 0 and 4, the zero at 8 stops the loop, and
  // the result is "[A=1][B=2]". The first byte of each entry is read twice, so asking again for
  // the same offset has to give the same byte.
  while (ReadEnvironmentByte(offset) != 0) {
    std::string entry;
    while (unsigned char c = ReadEnvironmentByte(offset++)) entry += static_cast<char>(c);
    entries += "[" + entry + "]";
  }
  return entries;
}

// Windows keeps each drive's current directory in variables whose names begin with "=". One is
// planted here and must not appear, while the mixed-case QxPath must come through with its case
// intact. The bracket that opens each entry lets "[=" match only at an entry's start, not at the
// "=" inside one.
TEST(EnvironmentBlock, IsTheProcesssOwnWithoutTheDriveDirectories) {
  ASSERT_TRUE(SetEnvironmentVariableA("=M:", "M:\\BBS"));
  ASSERT_TRUE(SetEnvironmentVariableA("QxPath", "m:\\bbs"));
  StartHost(0, nullptr);
  const std::string entries = EnvironmentEntries();
  EXPECT_NE(entries.find("[QxPath=m:\\bbs]"), std::string::npos) << entries;
  EXPECT_EQ(entries.find("[="), std::string::npos) << entries;
  // A null value deletes the variable, so later tests in this process do not inherit it.
  SetEnvironmentVariableA("QxPath", nullptr);
  SetEnvironmentVariableA("=M:", nullptr);
}

// Read as the program reads it: from offset 0 on, one byte after the other,
// the 16-bit offset coming round past 64 KiB.
std::vector<std::string> EnvironmentInOrder() {
  std::vector<std::string> entries;
  std::uint16_t offset = 0;
  // The entry under construction lives across iterations. A zero after some characters completes
  // it; a zero while it is empty is the end of the block. When the offset goes from 65535 to 0,
  // the reader must deliver byte 65536 of the block, not its first byte again.
  for (std::string entry;;) {
    const unsigned char c = ReadEnvironmentByte(offset++);
    if (c != 0) {
      entry += static_cast<char>(c);
    } else if (entry.empty()) {
      return entries;
    } else {
      entries.push_back(entry);
      entry.clear();
    }
  }
}

// Each filler entry takes 12 + 1000 + 1 = 1013 bytes ("ZFILLER1000=", the value, the zero),
// 101,300 in all, so the 16-bit offset wraps at least once. Counting 100 fillers catches both
// entries lost and entries read twice.
TEST(EnvironmentBlock, IsReadWholePastAnySize) {
  const std::string filler(1000, 'x');
  for (int i = 0; i < 100; ++i)  // 100 KB: past 32 KiB and past 64 KiB
    ASSERT_TRUE(SetEnvironmentVariableA(("ZFILLER" + std::to_string(1000 + i)).c_str(), filler.c_str()));
  StartHost(0, nullptr);
  const std::vector<std::string> entries = EnvironmentInOrder();
  // The entries are already copied into strings, so the variables can go before the checks, and a
  // failing ASSERT below cannot leave them behind.
  for (int i = 0; i < 100; ++i) SetEnvironmentVariableA(("ZFILLER" + std::to_string(1000 + i)).c_str(), nullptr);
  const auto fillers =
      std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.rfind("ZFILLER", 0) == 0; });
  EXPECT_EQ(fillers, 100);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), "ZFILLER1099=" + filler);
}

TEST(ErrorNumbers, AreDosNumbers) {
  struct Row {
    unsigned long win32;
    IoStep step;
    std::uint16_t dos;
  };
  // The step matters as well as the number: 5 stays 5 at Open but becomes 100 at Read and 101 at
  // Write. 112 gives 101 at both Open and Write. Even 0 turns into 5 at Open, so a failed call
  // that left no error number is still reported as a failure.
  for (const Row& row : {
           Row{2, IoStep::Open, 2},      Row{3, IoStep::Open, 3},     Row{4, IoStep::Open, 4},
           Row{5, IoStep::Open, 5},      Row{21, IoStep::Open, 21},   Row{88, IoStep::Open, 88},
           Row{32, IoStep::Open, 5},     Row{33, IoStep::Open, 5},    Row{15, IoStep::Open, 3},
           Row{123, IoStep::Open, 3},    Row{161, IoStep::Open, 3},   Row{206, IoStep::Open, 3},
           Row{39, IoStep::Open, 101},   Row{112, IoStep::Open, 101}, Row{1392, IoStep::Open, 5},
           Row{0, IoStep::Open, 5},      Row{5, IoStep::Read, 100},   Row{38, IoStep::Read, 100},
           Row{112, IoStep::Write, 101}, Row{5, IoStep::Write, 101},  Row{6, IoStep::Write, 6},
       })
    EXPECT_EQ(DosErrorFor(row.win32, row.step).number, row.dos) << row.win32 << " at step " << int(row.step);
}

TEST_F(Scratch, FindFirstSeesOrdinaryFilesOnly) {
  Make("PLAIN", "x");
  Make("READONLY", "x", FILE_ATTRIBUTE_READONLY);
  Make("HIDDEN", "x", FILE_ATTRIBUTE_HIDDEN);
  Make("SYSTEM", "x", FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(CreateDirectoryA(Path("FOLDER").c_str(), nullptr));
  EXPECT_TRUE(FindOrdinaryFile(NameOf(Path("PLAIN"))));
  // The lower-case spelling must find PLAIN, as DOS names ignore case.
  EXPECT_TRUE(FindOrdinaryFile(NameOf(Path("plain"))));
  EXPECT_TRUE(FindOrdinaryFile(NameOf(Path("READONLY"))));
  EXPECT_FALSE(FindOrdinaryFile(NameOf(Path("HIDDEN"))));
  EXPECT_FALSE(FindOrdinaryFile(NameOf(Path("SYSTEM"))));
  EXPECT_FALSE(FindOrdinaryFile(NameOf(Path("FOLDER"))));
  EXPECT_FALSE(FindOrdinaryFile(NameOf(Path("NONE"))));
}

// The first check shows that a hidden match alone counts as none. Once B.LOG exists the same
// pattern must succeed, which a search that judged only its first match could miss if A.LOG came
// up first.
TEST_F(Scratch, FindFirstGoesOnPastAHiddenMatch) {
  Make("A.LOG", "x", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(FindOrdinaryFile(NameOf(Path("?.LOG"))));
  Make("B.LOG", "x");
  EXPECT_TRUE(FindOrdinaryFile(NameOf(Path("?.LOG"))));
}

TEST_F(Scratch, OpensShareAsTheirDosModeSays) {
  Make("LOG", "0123456789");
  DosHandle first, second;
  // In a DOS open mode the low digit is the access and the high digit the sharing: 0x42 is read
  // and write with deny none, 0x12 read and write with deny all, 0x00 read only in compatibility
  // mode.
  ASSERT_FALSE(OpenHostFile(NameOf(Path("LOG")), 0x42, first).Failed());
  EXPECT_FALSE(OpenHostFile(NameOf(Path("LOG")), 0x42, second).Failed()) << "deny none lets a second in";
  EXPECT_FALSE(CloseHostFile(second).Failed());
  EXPECT_EQ(OpenHostFile(NameOf(Path("LOG")), 0x12, second).number, 5) << "deny all, while another has it";
  EXPECT_FALSE(CloseHostFile(first).Failed());

  // This handle lets others read but not write, so mode 0x42 is refused for the write access it
  // asks for, while 0x00 asks only to read.
  HANDLE holder = CreateFileA(Path("LOG").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenHostFile(NameOf(Path("LOG")), 0x42, first).number, 5) << "held without write sharing";
  ASSERT_FALSE(OpenHostFile(NameOf(Path("LOG")), 0x00, first).Failed()) << "a read-only open shares with it";
  char bytes[4];
  std::uint16_t got = 0;
  // From position 6 of ten bytes the four-byte buffer is filled exactly. The next read succeeds
  // with a count of 0: the end of the file is told by the count, not by an error. The buffer has
  // no closing zero, hence the explicit length.
  ASSERT_FALSE(SeekHostFile(first, 6).Failed());
  ASSERT_FALSE(ReadHostFile(first, bytes, sizeof bytes, got).Failed());
  EXPECT_EQ(std::string(bytes, got), "6789");
  ASSERT_FALSE(ReadHostFile(first, bytes, sizeof bytes, got).Failed());
  EXPECT_EQ(got, 0) << "at the end";
  EXPECT_FALSE(CloseHostFile(first).Failed());
  CloseHandle(holder);
}

// A missing file in an existing directory is 2; a missing directory, a missing drive or a
// malformed name is 3; a directory opened as a file is 5. The drive cases need a wine prefix
// without a Q: drive.
TEST_F(Scratch, OpenFailuresAreDosNumbers) {
  ASSERT_TRUE(CreateDirectoryA(Path("FOLDER").c_str(), nullptr));
  DosHandle file;
  EXPECT_EQ(OpenHostFile(NameOf(Path("NONE")), 0x42, file).number, 2);
  EXPECT_EQ(OpenHostFile(NameOf(Path("NODIR\\NONE")), 0x42, file).number, 3);
  EXPECT_EQ(OpenHostFile(NameOf(Path("FOLDER")), 0x42, file).number, 5);
  EXPECT_EQ(OpenHostFile(NameOf("Q:\\NONE"), 0x42, file).number, 3) << "a drive that does not exist";
  EXPECT_EQ(OpenHostFile(NameOf("Q:\\BBS\\NONE"), 0x42, file).number, 3);
  EXPECT_EQ(OpenHostFile(NameOf(Path("A<B")), 0x42, file).number, 3) << "an invalid name";
}

// Takes a bulletin through the whole sequence: create, write, commit, install. The first error is
// returned and the later steps are skipped, so a copy that was not fully written and committed is
// never installed. The length is passed in 16 bits, so the bytes must stay below 64 KiB.
DosError WriteWhole(const DosName& name, std::string_view bytes) {
  DosHandle file;
  if (DosError error = CreateReplacement(name, file); error.Failed()) return error;
  if (DosError error = WriteHostFile(file, bytes.data(), static_cast<std::uint16_t>(bytes.size())); error.Failed())
    return error;
  if (DosError error = CommitHostFile(file); error.Failed()) return error;
  return InstallReplacement(file);
}

TEST_F(Scratch, AReplacedBulletinKeepsItsAttributes) {
  Make("BULL7", "last night", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_FALSE(WriteWhole(NameOf(Path("BULL7")), "new\r\n").Failed());
  EXPECT_EQ(Read("BULL7"), "new\r\n");
  // For a missing file this call returns a value with every bit set, which would pass; the Read
  // above has already shown that the file is there.
  EXPECT_NE(GetFileAttributesA(Path("BULL7").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
  EXPECT_EQ(Listing(), "BULL7");
}

// No old bulletin exists here, so installing must not depend on finding one to replace or to copy
// attributes from.
TEST_F(Scratch, ANewBulletinIsMovedIntoPlace) {
  ASSERT_FALSE(WriteWhole(NameOf(Path("BULL7.cbs")), "colour").Failed());
  EXPECT_EQ(Read("BULL7.cbs"), "colour");
  EXPECT_EQ(Listing(), "BULL7.cbs");
}

TEST_F(Scratch, ADiscardedReplacementLeavesLastNightsBulletin) {
  Make("BULL7", "last night");
  DosHandle file;
  ASSERT_FALSE(CreateReplacement(NameOf(Path("BULL7")), file).Failed());
  ASSERT_FALSE(WriteHostFile(file, "half", 4).Failed());
  // The half-written copy is neither committed nor closed by the test. Discarding alone must leave
  // BULL7 as the only name in the directory.
  DiscardReplacement();
  EXPECT_EQ(Read("BULL7"), "last night");
  EXPECT_EQ(Listing(), "BULL7");
}

// Both refusals are 5, but WriteWhole returns the first error of its steps, so this does not pin
// down which step refuses. The final listing also checks that no unfinished copy stays behind.
TEST_F(Scratch, NoBulletinTakesThePlaceOfADirectoryOrAReadOnlyFile) {
  ASSERT_TRUE(CreateDirectoryA(Path("FOLDER").c_str(), nullptr));
  Make("LOCKED", "kept", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(WriteWhole(NameOf(Path("FOLDER")), "x").number, 5);
  EXPECT_EQ(WriteWhole(NameOf(Path("LOCKED")), "x").number, 5);
  EXPECT_EQ(Read("LOCKED"), "kept");
  EXPECT_EQ(Listing(), "FOLDER LOCKED");
}

}  // namespace
