// Arbitrary bytes as "qx.cnf".
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/host_config.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/seams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + FuzzBoard(), "QXPATH=C:\\BBS"}));
  WriteFuzzFile("BBS/QX.CNF", data, size);
  // The process serves many inputs, so settings left by the last one must not satisfy the checks
  // below.
  HostConfig = HostSettings{};
  bool complete = ReadHostConfig();
  const ConfigText& path = HostConfig.DefaultFilePath;
  if (complete && !HostConfig.DefaultFileFound) std::abort();
  // Empty is tested before Last is asked. The check for blanks below holds even when no path was
  // found.
  if (HostConfig.DefaultFileFound && (path.Empty() || path.Last() != '\\' || path.Length() > 72)) std::abort();
  if (path.View().find(' ') != std::string_view::npos) std::abort();
  return 0;
}
