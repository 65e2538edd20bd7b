// The checker's look at the board's home, its two files and qx.cnf:
// the same lookups, probes and reads a run makes, with the answers told
// as findings (check/findings.h). Nothing is opened for writing.
#pragma once

#include <string_view>

#include "dos/host.h"

// Asks the host about a DOS name, into the caller's entry; false (and
// kind Missing) for a name DOS cannot take.
bool InspectBoardName(std::string_view name, HostEntryFacts& entry);
// What the host said of entry (its own name for it, owner and mode or
// attributes), as the detail line of the finding just added.
void AddEntryDetail(const HostEntryFacts& entry);

// QXPATH and every level of the home it names; true when the home is a
// directory the run can reach.
bool CheckHome();
// tmlogger.xbs or qx.cnf: found by the run's probe, an ordinary file the
// running user may write, into entry. True when it can be read.
bool CheckBoardFile(std::string_view name, std::string_view whose, HostEntryFacts& entry);
// qx.cnf's line ends and keys, and the settings the run reads from it.
// True when the run would take the configuration.
bool CheckConfig(std::string_view name);
// The DD= directory, and the bulletins a run with this name would write
// (empty: no name given).
void CheckBulletins(std::string_view bulletinName);
