#include "check/findings.h"

#include <array>

#include "dos/console.h"

namespace {

struct Finding {
  Severity severity = Severity::Ok;
  FindingText text;
  ShortString<200> detail;
};

// Room in a DOS program's segment for a board's worth: a good board
// gives a dozen.
constexpr std::size_t MaxFindings = 24;
std::array<Finding, MaxFindings> Findings;
std::size_t FindingCount = 0;
bool FindingsCut = false;

// Critical first: a run that would fail is the news, even where the
// checker could not tell something else.
int Rank(Severity severity) {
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

void StartFinding(Severity severity) {
  Current = nullptr;
  if (FindingCount == MaxFindings) {
    FindingsCut = true;
    if (Rank(severity) <= Rank(Findings[MaxFindings - 1].severity)) return;
    FindingCount = MaxFindings - 1;  // the worse one takes the last place
  }
  Finding& finding = Findings[FindingCount++];
  finding.severity = severity;
  finding.text.Clear();
  finding.detail.Clear();
  Current = &finding;
}

void AddPattern(Severity severity, const char* pattern, std::string_view a, std::string_view b, std::string_view c) {
  StartFinding(severity);
  if (Current == nullptr) return;
  for (const char* p = pattern; *p != '\0'; ++p) {
    switch (*p) {
      case '\1':
        Current->text.Append(a);
        break;
      case '\2':
        Current->text.Append(b);
        break;
      case '\3':
        Current->text.Append(c);
        break;
      default:
        Current->text.Append(*p);
    }
  }
}

}  // namespace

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

void AddFindingDetail(std::string_view first, std::string_view second, std::string_view third) {
  if (Current == nullptr) return;
  Current->detail.Assign(first);
  Current->detail.Append(second);
  Current->detail.Append(third);
}

Severity WorstSeverity() {
  Severity worst = Severity::Ok;
  for (std::size_t i = 0; i < FindingCount; ++i)
    if (Rank(Findings[i].severity) > Rank(worst)) worst = Findings[i].severity;
  return worst;
}

std::uint8_t PrintFindings(std::string_view okSummary) {
  const Severity worst = WorstSeverity();
  std::size_t first = 0;
  std::int32_t problems = 0;
  bool firstFound = false;
  for (std::size_t i = 0; i < FindingCount; ++i) {
    if (Findings[i].severity == Severity::Ok) continue;
    ++problems;
    if (!firstFound && Findings[i].severity == worst) {
      first = i;
      firstFound = true;
    }
  }
  ShortString<40> more;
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
  else
    PrintLine(state.View(), okSummary);
  for (std::size_t i = 0; i < FindingCount; ++i) {
    PrintLine(LineTag(Findings[i].severity), Findings[i].text.View());
    if (!Findings[i].detail.Empty()) PrintLine("    ", Findings[i].detail.View());
  }
  if (FindingsCut) PrintLine("unknown: more findings than this report holds; mend the ones above first");
  return static_cast<std::uint8_t>(worst);
}

ShortString<12> DecimalText(std::int32_t number) {
  ShortString<12> text;
  AppendDecimal(text, number);
  return text;
}

namespace {
void AppendDigits(ShortString<12>& text, std::uint16_t number, std::uint8_t width) {
  std::array<char, 5> digits{};
  for (std::uint8_t i = 0; i < width; ++i) {
    digits[width - 1U - i] = static_cast<char>('0' + number % 10U);
    number = static_cast<std::uint16_t>(number / 10U);
  }
  for (std::uint8_t i = 0; i < width; ++i) text.Append(digits[i]);
}
}  // namespace

ShortString<12> DateText(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  ShortString<12> text;
  AppendDigits(text, year, 4);
  text.Append('-');
  AppendDigits(text, month, 2);
  text.Append('-');
  AppendDigits(text, day, 2);
  return text;
}
