/*
 * Gives the harnesses one scratch board per process, made on the first FuzzBoard call and removed
 * at exit; WriteFuzzFile goes through that call, so it needs no set-up first.
 */
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>

#include <cstdio>
#include <cstdlib>

#include "tests/seams.h"

namespace {

std::string BoardRoot;

// The walk is depth first, so a directory is already empty when remove reaches it.
int RemoveEntry(const char* path, const struct stat* /*info*/, int /*kind*/, FTW* /*walk*/) { return remove(path); }

// libFuzzer ends the process by exit; the scratch board goes with it.
void RemoveBoard() { nftw(BoardRoot.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

}  // namespace

const std::string& FuzzBoard() {
  static const std::string root = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/hourplot-fuzz-XXXXXX" : "/tmp/hourplot-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    mkdir((pattern + "/BBS").c_str(), 0755);
    mkdir((pattern + "/FILES").c_str(), 0755);
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
    close(null);
    FixSystemDate({2026, 12, 22});
    // mkdtemp has filled in the real name by now; RemoveBoard takes no argument and reads it from
    // here.
    BoardRoot = pattern;
    std::atexit(RemoveBoard);
    return pattern;
  }();
  return root;
}

void WriteFuzzFile(const std::string& relative, const unsigned char* data, std::size_t size) {
  std::string path = FuzzBoard() + "/" + relative;
  // Mode "wb" truncates, so a shorter input keeps no tail of the previous one.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}
