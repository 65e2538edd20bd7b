/*
 * Collects what the checks find and prints it as one report with a headline. AddFinding builds its
 * text in a fixed list and leaves Current on that entry, so that AddFindingDetail can add to it;
 * StartRunStep marks that what follows belongs to a later step of the run. PrintFindings comes
 * last: it picks the worst finding for the headline, then prints the whole list in the order it
 * was added. The list, its count and the step number are shared at file level and are not reset
 * here.
 */
#include "check/findings.h"

#include <array>

#include "dos/console.h"

namespace {

// The texts are the finding's own copies, so callers may pass views of temporary strings.
struct Finding {
  Severity severity = Severity::Ok;
  std::uint8_t step = 0;
  FindingText text;
  ShortString<160> detail;
};

// Room in a DOS program's segment for a board's worth: a good board
// gives a dozen.
constexpr std::size_t MaxFindings = 20;
std::array<Finding, MaxFindings> Findings;
std::size_t FindingCount = 0;
// Set once a finding meets a full list, whether it is dropped or pushes another out, since
// something is lost either way.
bool FindingsCut = false;
std::uint8_t RunStep = 0;

// Critical first: a run that would fail is the news, even where the
// checker could not tell something else.
int Rank(Severity severity) {
  // Severities are compared by this rank, not by the values of the enumerators, so Critical beats
  // Unknown and Unknown beats Warning.
  switch (severity) {
    case Severity::Critical:
      return 3;
    case Severity::Unknown:
      return 2;
    case Severity::Warning:
      return 1;
    default:
      return 0;
  }
}

std::string_view StateWord(Severity severity) {
  switch (severity) {
    case Severity::Critical:
      return "CRITICAL";
    case Severity::Unknown:
      return "UNKNOWN";
    case Severity::Warning:
      return "WARNING";
    default:
      return "OK";
  }
}

std::string_view LineTag(Severity severity) {
  switch (severity) {
    case Severity::Critical:
      return "critical: ";
    case Severity::Unknown:
      return "unknown: ";
    case Severity::Warning:
      return "warning: ";
    default:
      return "ok: ";
  }
}

// The finding being added, or nullptr when the list is full of worse ones.
Finding* Current = nullptr;

// When the list is full, the finding in the last place alone can give way, and to a worse one: a
// critical finding replaces a warning there, while a second warning is dropped. The nineteen
// before it are kept.
void StartFinding(Severity severity) {
  Current = nullptr;
  if (FindingCount == MaxFindings) {
    FindingsCut = true;
    if (Rank(severity) <= Rank(Findings[MaxFindings - 1].severity)) return;
    FindingCount = MaxFindings - 1;  // the worse one takes the last place
  }
  Finding& finding = Findings[FindingCount++];
  finding.severity = severity;
  finding.step = RunStep;
  // The place may have held the finding just pushed out, so its text and detail are emptied before
  // use.
  finding.text.Clear();
  finding.detail.Clear();
  Current = &finding;
}

// Text from the board: a control byte would end or break a report line,
// so it is shown as ^ and its letter (LF as ^J, DEL as ^?).
template <std::size_t Capacity>
void AppendShown(ShortString<Capacity>& line, std::string_view text) {
  for (char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte; as
    // unsigned it goes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      line.Append('^');
      // Flipping bit 6 turns 0x0A into 0x4A, the letter J, and 0x7F into 0x3F, the question mark.
      line.Append(static_cast<char>(byte ^ 0x40U));
    } else {
      line.Append(c);
    }
  }
}

// The bytes 1, 2 and 3 in a pattern stand for a, b and c, in whatever order, repeated or left out.
// Inserted text is not searched for placeholders again, so bytes from the board cannot pull in
// another argument.
void AddPattern(Severity severity, const char* pattern, std::string_view a, std::string_view b, std::string_view c) {
  StartFinding(severity);
  if (Current == nullptr) return;
  for (const char* p = pattern; *p != '\0'; ++p) {
    switch (*p) {
      case '\1':
        AppendShown(Current->text, a);
        break;
      case '\2':
        AppendShown(Current->text, b);
        break;
      case '\3':
        AppendShown(Current->text, c);
        break;
      default:
        Current->text.Append(*p);
    }
  }
}

// One report line, wrapped at 79 columns: at the last blank that fits,
// each further line indented by four.
constexpr std::size_t ScreenWidth = 79;
// The lead must be shorter than the screen, or the unsigned subtraction for the room would wrap
// round.
void PrintWrapped(std::string_view tag, std::string_view text) {
  std::string_view rest = text;
  std::string_view lead = tag;
  for (;;) {
    const std::size_t room = ScreenWidth - lead.size();
    if (rest.size() <= room) {
      PrintLine(lead, rest);
      return;
    }
    // The search starts one character past the room, so a word that exactly fills the line is kept
    // whole when a blank follows it.
    std::size_t cut = room;
    while (cut > 0 && rest[cut] != ' ') --cut;
    // With no blank to break at, the text is cut at the full width; a cut of 0 would print an
    // empty line and never move on.
    if (cut == 0) cut = room;
    PrintLine(lead, {rest.data(), cut});
    while (cut < rest.size() && rest[cut] == ' ') ++cut;
    rest = {rest.data() + cut, rest.size() - cut};
    lead = "    ";
  }
}

}  // namespace

// Arguments not given are empty, so a placeholder for one of them prints nothing.
void AddFinding(Severity severity, const char* pattern) { AddPattern(severity, pattern, {}, {}, {}); }

void AddFinding(Severity severity, const char* pattern, std::string_view a) {
  AddPattern(severity, pattern, a, {}, {});
}

void AddFinding(Severity severity, const char* pattern, std::string_view a, std::string_view b) {
  AddPattern(severity, pattern, a, b, {});
}

void AddFinding(Severity severity, const char* pattern, std::string_view a, std::string_view b, std::string_view c) {
  AddPattern(severity, pattern, a, b, c);
}

// Replaces the detail of the finding added last. If that finding was dropped, the detail goes with
// it and does not end up under another.
void AddFindingDetail(std::string_view first, std::string_view second, std::string_view third) {
  if (Current == nullptr) return;
  Current->detail.Clear();
  AppendShown(Current->detail, first);
  AppendShown(Current->detail, second);
  AppendShown(Current->detail, third);
}

void StartRunStep() { ++RunStep; }

// An empty list counts as Ok.
Severity WorstSeverity() {
  Severity worst = Severity::Ok;
  for (std::size_t i = 0; i < FindingCount; ++i)
    if (Rank(Findings[i].severity) > Rank(worst)) worst = Findings[i].severity;
  return worst;
}

// The value returned is that of the worst severity's enumerator, not its rank.
std::uint8_t PrintFindings(std::string_view okSummary) {
  const Severity worst = WorstSeverity();
  std::size_t first = 0;
  std::int32_t problems = 0;
  bool firstFound = false;
  for (std::size_t i = 0; i < FindingCount; ++i) {
    if (Findings[i].severity == Severity::Ok) continue;
    ++problems;
    // Of several findings equally bad, the first added makes the headline. firstFound stays false
    // when there is nothing worse than Ok.
    if (!firstFound && Findings[i].severity == worst) {
      first = i;
      firstFound = true;
    }
  }
  ShortString<40> more;
  // The headline's own problem is taken off the count: three problems give " (2 more problems)"
  // and a single one gives no addition.
  if (problems > 1) {
    more.Assign(" (");
    more.Append(DecimalText(problems - 1).View());
    more.Append(problems == 2 ? " more problem)" : " more problems)");
  }
  ShortString<24> state("HOURPLOT ");
  state.Append(StateWord(worst));
  state.Append(" - ");
  if (firstFound)
    PrintLine(state.View(), Findings[first].text.View(), more.View());
  else {
    FindingText shown;
    // The summary may carry text from the board too, so its control bytes are shown in the same
    // way.
    AppendShown(shown, okSummary);
    PrintLine(state.View(), shown.View());
  }
  // Where the run stops, what a later step finds is never reached.
  const bool stops = firstFound && worst == Severity::Critical;
  for (std::size_t i = 0; i < FindingCount; ++i) {
    const Finding& finding = Findings[i];
    ShortString<24> tag(LineTag(finding.severity));
    // With a critical headline from step 1, a warning from step 2 reads "warning: after that, ".
    // The longest such tag is 22 characters, which fits the 24.
    if (stops && finding.severity != Severity::Ok && finding.step > Findings[first].step) tag.Append("after that, ");
    PrintWrapped(tag.View(), finding.text.View());
    if (!finding.detail.Empty()) PrintWrapped("    ", finding.detail.View());
  }
  if (FindingsCut) PrintWrapped("unknown: ", "more findings than this report holds; mend the ones above first");
  return static_cast<std::uint8_t>(worst);
}

// Twelve characters hold the longest value, -2147483648. A view of the result lasts to the end of
// the calling statement, which is enough, as AddFinding copies the text.
ShortString<12> DecimalText(std::int32_t number) {
  ShortString<12> text;
  AppendDecimal(text, number);
  return text;
}

ShortString<12> RunErrorText(std::uint16_t number) {
  ShortString<12> text;
  // The remainder keeps the number to three digits.
  AppendNumber(text, number % 1000U, 10, 3);
  return text;
}

// The fields are not checked, so an impossible date from the log can be shown just as it stands.
ShortString<12> DateText(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  ShortString<12> text;
  AppendNumber(text, year, 10, 4);
  text.Append('-');
  AppendNumber(text, month, 10, 2);
  text.Append('-');
  AppendNumber(text, day, 10, 2);
  return text;
}
