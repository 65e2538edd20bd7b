// The checker's findings, told in the monitoring-plugin way: one summary
// line, then a line per finding, and the exit code of the worst.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/short_string.h"

// The exit code of each; the first line names a critical finding before
// what the checker could not tell, since a run that would fail is the news.
enum class Severity : std::uint8_t { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

using FindingText = ShortString<255>;

// Adds one finding: the pattern's text, with the bytes 1, 2 and 3 standing
// for the texts a, b and c, which come from the board and are shown with
// their control bytes as ^J-style escapes. A call pushes one pointer for
// all the words, which keeps the DOS program small.
void AddFinding(Severity severity, const char* pattern);
void AddFinding(Severity severity, const char* pattern, std::string_view a);
void AddFinding(Severity severity, const char* pattern, std::string_view a, std::string_view b);
void AddFinding(Severity severity, const char* pattern, std::string_view a, std::string_view b, std::string_view c);
// A line under the finding just added, of where and what the host found.
// The summary line leaves it out.
void AddFindingDetail(std::string_view first, std::string_view second, std::string_view third);
// The next step of the run's own order begins: a critical finding of an
// earlier step stops the run before it, so the faults found from here on
// are told as met only after that.
void StartRunStep();
Severity WorstSeverity();
// The first line ("HOURPLOT OK - " and okSummary when nothing is wrong,
// else the first fault in the run's order of the worst kind), then every
// finding, lines past 79 columns wrapped; returns the exit code.
std::uint8_t PrintFindings(std::string_view okSummary);

// Helpers for the texts.
ShortString<12> DecimalText(std::int32_t number);
// A run-time error's number as the run reports it: 003, 100.
ShortString<12> RunErrorText(std::uint16_t number);
ShortString<12> DateText(std::uint16_t year, std::uint8_t month, std::uint8_t day);
