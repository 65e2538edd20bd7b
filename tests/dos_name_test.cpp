/*
 * Checks how DOS names turn into Linux paths, and how errno values and device names turn into
 * DOS's answers. The resolving test builds a small tree, maps drive letters to it through an
 * environment block and compares the path behind each resolved handle with the one expected. The
 * block and the working directory belong to the whole process, so that test sets its block before
 * the first lookup and returns to / at the end. The other tests are plain tables that need no
 * files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "dos/posix/errors.h"
#include "dos/posix/names.h"
#include "tests/board.h"
#include "tests/seams.h"

namespace {

// The host path of where a name resolves to: its directory's handle as
// the kernel names it, and its name there.
DosError ResolveDosName(const std::string& text, std::string& hostPath) {
  // This overload takes text and calls the one for HostName; a name that MakeDosName refuses
  // returns its error before the disk is looked at.
  DosName name;
  if (DosError error = MakeDosName(text, name); error.Failed()) return error;
  HostName host;
  DosError error = ResolveDosName(name, host);
  if (error.Failed()) return error;
  char directory[4096];
  // readlink writes no ending zero, so the count it returns is the only length; a failure leaves
  // the path empty.
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(host.directory)).c_str(), directory, sizeof directory);
  hostPath.assign(directory, n < 0 ? 0 : static_cast<std::size_t>(n));
  // A name of "." means the directory itself, whose path is then already whole.
  if (std::string(host.Name()) != ".") hostPath += (hostPath == "/" ? "" : "/") + std::string(host.Name());
  return error;
}

TEST(ResolveDosName, MapsDrivesSeparatorsAndCase) {
  Board board;
  board.MakeDirectory("BBS");
  board.MakeDirectory("bbs");  // exact spelling wins over the other
  board.MakeDirectory("Files");
  board.Write("Files/Bull", "");
  board.Write("Files/bull", "");  // "Bull" < "bull": the first in byte order
  board.Write("plain", "");
  const std::string root = board.Root();
  // Neither D: nor E: is mapped: D's value is empty, and E's variable is in lower case.
  SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + root, "HOURPLOT_DRIVE_D=", "hourplot_drive_e=/"}));
  struct Case {
    std::string dosName;
    DosError error;
    std::string hostPath;
  };
  // A last part that does not exist still resolves, as NEW does, but its directory must be there
  // and be one. bBs matches neither spelling exactly, so BBS wins by byte order. The 77 letters
  // make an 80-character name, one too many.
  const Case cases[] = {
      {"C:\\BBS\\QX.CNF", NoError, root + "/BBS/QX.CNF"},
      {"c:\\bbs\\qx.cnf", NoError, root + "/bbs/qx.cnf"},
      {"C:\\bBs", NoError, root + "/BBS"},
      {"C:files\\BULL", NoError, root + "/Files/Bull"},
      {"C:/FILES//bull", NoError, root + "/Files/bull"},
      {"C:\\FILES\\NEW", NoError, root + "/Files/NEW"},
      {"C:\\NOWHERE\\NEW", PathNotFound, ""},
      {"C:\\PLAIN\\NEW", PathNotFound, ""},
      {"D:\\X", PathNotFound, ""},
      {"E:\\X", PathNotFound, ""},
      {"C:\\FILES\\", PathNotFound, ""},
      {"C:/FILES/", PathNotFound, ""},
      {"C:\\" + std::string(77, 'a'), PathNotFound, ""},
      {"", PathNotFound, ""},
      {root + "/PLAIN", NoError, root + "/plain"},
  };
  for (const auto& c : cases) {
    std::string hostPath;
    EXPECT_EQ(ResolveDosName(c.dosName, hostPath), c.error) << c.dosName;
    if (!c.error.Failed()) {
      EXPECT_EQ(hostPath, c.hostPath) << c.dosName;
    }
  }
  std::string hostPath;
  // A name without a drive or leading separator starts from the working directory.
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(ResolveDosName("files\\BULL", hostPath), 0);
  EXPECT_EQ(hostPath, root + "/Files/Bull");
  EXPECT_EQ(ResolveDosName("C:\\" + std::string(76, 'a'), hostPath), 0);  // 79 characters
  ASSERT_EQ(chdir("/"), 0);
}

TEST(DosErrorFor, TellsAMissingFileFromAMissingPath) {
  // ENOENT alone does not say which part is missing; the last argument tells whether the directory
  // was found.
  EXPECT_EQ(DosErrorFor(ENOENT, IoStep::Open, true), FileNotFound);
  EXPECT_EQ(DosErrorFor(ENOENT, IoStep::Open, false), PathNotFound);
  EXPECT_EQ(DosErrorFor(EACCES, IoStep::Open), AccessDenied);
  EXPECT_EQ(DosErrorFor(EISDIR, IoStep::Open), AccessDenied);
  EXPECT_EQ(DosErrorFor(ENOSPC, IoStep::Write), DiskWriteError);
  EXPECT_EQ(DosErrorFor(EFBIG, IoStep::Write), DiskWriteError);
  EXPECT_EQ(DosErrorFor(EDQUOT, IoStep::Write), DiskWriteError);
  EXPECT_EQ(DosErrorFor(EIO, IoStep::Read), DiskReadError);
}

}  // namespace

namespace {

TEST(DosNameKinds, WildcardsAndDevicesAreTold) {
  EXPECT_TRUE(HasDosWildcard("M:\\FILES\\BULL*"));
  EXPECT_TRUE(HasDosWildcard("M:\\FI?ES\\BULL"));
  EXPECT_FALSE(HasDosWildcard("M:\\FILES\\BULL7.cbs"));
  struct Row {
    const char* name;
    const char* device;
  };
  // The device comes back as spelled, without path or extension; an empty string means none.
  for (const Row& row : {
           Row{"CON", "CON"},
           Row{"M:\\FILES\\con", "con"},
           Row{"M:\\FILES\\Nul.cbs", "Nul"},
           Row{"C:aux.txt.cbs", "aux"},
           Row{"FILES/PRN", "PRN"},
           Row{"M:\\COM1", "COM1"},
           Row{"lpt9.x", "lpt9"},
           Row{"M:\\COM0", ""},
           Row{"M:\\LPT10", ""},
           Row{"M:\\CONS", ""},
           Row{"M:\\CON\\BULL1", ""},
           Row{"M:\\FILES\\X.CON", ""},
           Row{"M:\\FILES\\BULL1", ""},
           Row{"", ""},
           Row{"M:\\COM", ""},
       })
    EXPECT_EQ(DosDeviceOf(row.name), row.device) << row.name;
}

}  // namespace
