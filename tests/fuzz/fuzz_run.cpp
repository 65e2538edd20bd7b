// A whole run over arbitrary "qx.cnf" and time-log bytes. The first byte
// chooses the deliverable (top bit set: hourplot21's block glyphs) and gives
// the configuration's length in 4-byte steps (low seven bits); the rest is
// the log. Whatever the bytes, a good run leaves two whole bulletins of
// their fixed shape, and a stopped one leaves last night's untouched.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "chart/glyphs.h"
#include "chart/plain_bulletin.h"
#include "dos/command_tail.h"
#include "host/host_config.h"
#include "run/run_chart.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/seams.h"

namespace {

constexpr std::size_t PlainLines = 139;
constexpr std::size_t ColorLines = 103;
constexpr std::size_t PlainSize = 6434;
constexpr std::size_t ColorSize = 8898;
const std::string LastNightsPlain = "last night's bulletin\r\n";
const std::string LastNightsColor = "last night's colour bulletin\r\n";

// The bytes a plain bulletin holds besides its bars: line ends, the panel
// marks, title, labels, legend, ticks, base row and hour axis; then the bars'
// glyphs of each deliverable, written out here rather than taken from the
// program's own tables.
const std::string PlainText =
    "\r\n\x12\x05 0123456789:%`,;14 day average board usage by hour for to hours BOARD LOADING";
const std::string AsciiBars = "#*";
const std::string BlockBars = "\xDB\xDC\xBA\xD2";

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

std::string ReadBoardFile(const std::string& relative) {
  std::string bytes;
  std::FILE* file = std::fopen((FuzzBoard() + "/" + relative).c_str(), "rb");
  if (file == nullptr) return "<missing>";
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

std::set<std::string> BulletinDirectory() {
  std::set<std::string> names;
  DIR* listing = opendir((FuzzBoard() + "/FILES").c_str());
  Require(listing != nullptr, "the bulletin directory is there");
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    // The lock file runs share stays for good.
    if (name != "." && name != ".." && name != ".hourplot.lock") names.insert(name);
  }
  closedir(listing);
  return names;
}

// Every CR is followed by LF and every LF follows a CR; the number of pairs.
std::size_t CountLines(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      Require(i + 1 < text.size() && text[i + 1] == '\n', "CR only before LF");
      ++lines;
    } else if (text[i] == '\n') {
      Require(i > 0 && text[i - 1] == '\r', "LF only after CR");
    }
  }
  return lines;
}

void CheckGoodRun(bool blockGlyphs) {
  Require(BulletinDirectory() == std::set<std::string>{"BULL", "BULL.cbs"}, "both bulletins and nothing else");
  const std::string plain = ReadBoardFile("FILES/BULL");
  const std::string color = ReadBoardFile("FILES/BULL.cbs");
  Require(CountLines(plain) == PlainLines, "139 lines in the plain bulletin");
  Require(CountLines(color) == ColorLines, "103 lines in the colour bulletin");
  Require(plain.size() == PlainSize, "the plain bulletin's size");
  Require(color.size() == ColorSize, "the colour bulletin's size");
  Require(plain.starts_with("\x12\r\n\r\n") && plain.ends_with("\r\n\r\n"), "the plain bulletin's ends");
  Require(color.starts_with("\x12\r\n\x1b[2J\r\n") && color.ends_with("\x1b[2A\x1b[0m\r\n"),
          "the colour bulletin's ends");
  std::string allowed = PlainText + (blockGlyphs ? BlockBars : AsciiBars);
  Require(plain.find_first_not_of(allowed) == std::string::npos, "only the deliverable's glyphs in the plain bulletin");
}

void CheckStoppedRun() {
  Require(BulletinDirectory() == std::set<std::string>{"BULL", "BULL.cbs"}, "no file made or left behind");
  Require(ReadBoardFile("FILES/BULL") == LastNightsPlain, "last night's plain bulletin untouched");
  Require(ReadBoardFile("FILES/BULL.cbs") == LastNightsColor, "last night's colour bulletin untouched");
}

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

void WriteText(const std::string& relative, const std::string& text) {
  WriteFuzzFile(relative, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool blockGlyphs = (data[0] & 0x80) != 0;
  std::size_t configSize = std::min<std::size_t>((data[0] & 0x7FU) * 4U, size - 1);
  WriteText("BBS/QX.CNF", SafeConfig(data + 1, configSize));
  // A log shorter than 14 records ends the run by design; pad it.
  std::string log(reinterpret_cast<const char*>(data + 1 + configSize), size - 1 - configSize);
  if (log.size() < 14 * 725) log.resize(14 * 725, '\0');
  WriteText("BBS/TMLOGGER.XBS", log);
  WriteText("FILES/BULL", LastNightsPlain);
  WriteText("FILES/BULL.cbs", LastNightsColor);
  SetEnvironmentBlock(MakeEnvironmentBlock({"HOURPLOT_DRIVE_C=" + FuzzBoard(), "qxpath=c:\\bbs"}));
  SplitCommandTail("BULL");
  HostConfig = HostSettings{};
  PlainGlyphs = blockGlyphs ? BlockGlyphs : AsciiGlyphs;
  RunOk = false;
  RunChart();
  if (RunOk) {
    CheckGoodRun(blockGlyphs);
  } else {
    CheckStoppedRun();
  }
  return 0;
}
