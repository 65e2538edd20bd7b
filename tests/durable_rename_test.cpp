// On vfat a rename moves the file's place in the directory only in its
// inode, which the directory's sync does not write: a power cut after a
// good run could leave the bulletin's name on last night's freed clusters.
// There (and wherever the directory's sync does not make a rename last)
// each bulletin is synced again after its rename, through a handle that
// names it there, before the run ends; the testing build does so anywhere
// when HOURPLOT_SYNC_RENAMED is set.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/linux_runs.h"

namespace {

TEST(DurableRename, EachBulletinIsSyncedRightAfterItsRenameWhileLastNightsIsHeld) {
  Board board;
  board.MakeStandard(RecentLog(1));
  board.Write("FILES/bull1", "last night's\r\n");
  board.Write("FILES/bull1.cbs", "last night's\r\n");
  const std::string trace = board.Path("trace");
  Launch launch = UnderStrace(Program(board, {"HOURPLOT_SYNC_RENAMED=1"}, HOURPLOT_FAULTS_BINARY),
                              "trace=rename,renameat,renameat2,fsync,fdatasync,close", trace);
  launch.command.insert(launch.command.begin() + 1, "-y");  // each handle's file, as it is named then
  Outcome run = RunToEnd(launch);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);

  std::vector<std::string> calls;
  std::istringstream lines(board.Read("trace"));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  const std::string directory = board.Path("FILES") + ">";
  auto first = [&](std::size_t from, const std::string& call, const std::string& text) {
    for (std::size_t i = from; i < calls.size(); ++i)
      if (calls[i].rfind(call, 0) == 0 && calls[i].find(text) != std::string::npos) return i;
    return calls.size();
  };
  std::size_t lastFileSync = 0;
  for (const std::string bulletin : {"bull1", "bull1.cbs"}) {
    SCOPED_TRACE(bulletin);
    const std::size_t renamed = first(lastFileSync, "rename", "\"" + bulletin + "\")");
    ASSERT_LT(renamed, calls.size()) << board.Read("trace");
    // strace -y names the file a handle stands for now: the bulletin itself,
    // synced before anything else is renamed (or its FAT written).
    const std::size_t synced = first(renamed, "fsync(", "/FILES/" + bulletin + ">) = 0");
    ASSERT_LT(synced, calls.size()) << board.Read("trace");
    EXPECT_EQ(first(renamed + 1, "rename", ""), first(synced, "rename", "")) << board.Read("trace");
    // Last night's file, replaced by the rename, is let go only after it.
    EXPECT_LT(first(synced, "close(", "/FILES/" + bulletin + ">(deleted)"), first(synced, "rename", ""))
        << board.Read("trace");
    lastFileSync = synced;
  }
  EXPECT_LT(first(lastFileSync, "fsync(", directory + ") = 0"), calls.size()) << board.Read("trace");
}

}  // namespace
