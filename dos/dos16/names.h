// The DOS rules for the names of the bulletins: which names DOS can
// create, which are devices, and the fixed temporary name of each.
#pragma once

#include <array>
#include <cstdint>

#include "dos/dos_error.h"
#include "dos/dos_name.h"
#include "dos/host.h"

// The DOS host's rule for a bulletin's name (its ClassifyBulletinName): a
// device (DosDeviceOf: NUL, CON, PRN, AUX, COMn or LPTn as the last name
// part, with or without an extension, in any case, which DOS finds in
// every directory); invalid, path not found (3), for a name DOS cannot
// create as asked: a wildcard, or a name part with two dots
// ("BULL1.BUL.CBS"). An over-long name part is no error: DOS cuts it to
// 8.3, as it always has.
HostNameKind ClassifyDosBulletinName(const DosName& name);

// The name without its last part's extension: the device DOS opens for it.
void MakeDeviceName(const DosName& name, DosName& device);

// The bulletin's name with ".$", its extension's first letter and a
// letter that says what the file is, in place of the extension: BULL7
// gives BULL7.$W while it is written and BULL7.$R once it is complete;
// BULL7.CBS gives BULL7.$CW and BULL7.$CR. Earlier versions used the
// digits 0 and 1 for either.
struct TemporaryName {
  std::array<char, MaxDosNameLength + 5> text{};
  const char* Zero() const { return text.data(); }
};
constexpr char BeingWritten = 'W';
constexpr char Complete = 'R';
void MakeTemporaryName(const DosName& name, char state, TemporaryName& temporary);
