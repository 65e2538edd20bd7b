// A whole run over arbitrary "qx.cnf" and time-log bytes: the first byte
// gives the configuration's length in 4-byte steps, the rest is the log.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dos/command_tail.h"
#include "host/host_config.h"
#include "run/run_chart.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/seams.h"

namespace {

// The bulletins always go to the scratch board: every DD= line of the
// input is made no key, and one of the harness's own leads the file.
std::string SafeConfig(const std::uint8_t* data, std::size_t size) {
  std::string config(reinterpret_cast<const char*>(data), size);
  bool lineStart = true;
  for (std::size_t i = 0; i < config.size(); ++i) {
    if (lineStart && config.compare(i, 3, "DD=") == 0) config[i] = 'd';
    lineStart = config[i] == '\r' || (config[i] == '\n' && i > 0 && config[i - 1] == '\r');
  }
  return "DD=C:\\FILES\r\n" + config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t configSize = std::min<std::size_t>(data[0] * 4U, size - 1);
  std::string config = SafeConfig(data + 1, configSize);
  WriteFuzzFile("bbs/qx.cnf", reinterpret_cast<const std::uint8_t*>(config.data()), config.size());
  // A log shorter than 14 records ends the run by design; pad it.
  std::string log(reinterpret_cast<const char*>(data + 1 + configSize), size - 1 - configSize);
  if (log.size() < 14 * 725) log.resize(14 * 725, '\0');
  WriteFuzzFile("bbs/tmlogger.xbs", reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
  SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + FuzzBoard(), "qxpath=c:\\bbs"}));
  SplitCommandTail("BULL");
  HostConfig = HostSettings{};
  RunOk = false;
  RunChart();
  return 0;
}
