// The checker's look at the board's home, its two files, qx.cnf and the
// bulletins: the same lookups, probes and reads a run makes, with the
// answers told as findings (check/findings.h). Nothing is opened for
// writing.
#pragma once

#include <string_view>

#include "dos/host.h"

// Asks the host about a DOS name, into the caller's entry; false (and
// kind Missing) for a name DOS cannot take.
bool InspectBoardName(std::string_view name, HostEntryFacts& entry);
// What the host said of entry (its own name for it, owner and mode or
// attributes), as the detail line of the finding just added.
void AddEntryDetail(const HostEntryFacts& entry);

// One of the board's own files, tmlogger.xbs or qx.cnf: its DOS name and
// what the host said of it.
struct BoardFile {
  ShortString<255> name;
  HostEntryFacts entry;
};

// The bulletins' lengths: every row of every panel is written whole, so
// they never change (tests/e2e/golden/ holds them).
constexpr std::uint32_t PlainBulletinBytes = 6434;
constexpr std::uint32_t ColorBulletinBytes = 8898;

// QXPATH and every level of the home it names; true when the home is a
// directory the run can reach.
bool CheckHome();
// tmlogger.xbs or qx.cnf: found by the run's probe, an ordinary file the
// running user may write. True when it can be read.
bool CheckBoardFile(BoardFile& file, std::string_view whose);
// qx.cnf's line ends and keys, and the settings the run reads from it.
// True when the run would take the configuration.
bool CheckConfig(std::string_view name);
// The names of the bulletins a run with this name would write (empty: no
// name given), then, as a step of its own, the DD= directory and what
// stands there; a bulletin may not be the log or qx.cnf.
void CheckBulletins(std::string_view bulletinName, const BoardFile& log, const BoardFile& config);
