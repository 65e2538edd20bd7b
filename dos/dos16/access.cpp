// What DOS can tell of a board's name without opening it: a search that
// takes directories, hidden and system files too, for the attributes and
// the size. DOS has no rights: only the read-only attribute refuses a
// write, and it does not on a directory.
#include <array>

#include "dos/ascii.h"
#include "dos/dos16/int21.h"
#include "dos/dos16/names.h"
#include "dos/file_attributes.h"
#include "dos/host.h"
#include "dos/short_name.h"

namespace {

// The disk transfer area of this search: attribute at 21, size at 26.
FoundEntry EntryArea;

bool IsDriveRoot(std::string_view name) {
  return name.size() >= 2 && name.size() <= 3 && name[1] == ':' &&
         (name.size() == 2 || name[2] == '\\' || name[2] == '/');
}

}  // namespace

void InspectHostEntry(const DosName& name, HostEntryFacts& facts) {
  facts = {};
  const std::string_view text = name.View();
  if (IsDriveRoot(text)) {
    // Get free space answers FFFFh in AX for a drive that is not there.
    const char letter = UpperAscii(text[0]);
    DosRegisters r;
    r.ax = 0x3600;
    r.dx = static_cast<std::uint16_t>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0xFF);
    CallDos(r);
    if (r.ax == 0xFFFF) {
      facts.kind = HostEntryKind::NoDrive;
      facts.details.Assign("there is no such drive");
      return;
    }
    facts.kind = HostEntryKind::Directory;
    facts.writable = true;
    return;
  }
  if (FindFirstOf(text, "*?") != text.size()) {
    facts.kind = HostEntryKind::Other;  // a pattern, not a name
    return;
  }
  const DosRegisters r = FindFirstEntry(name.Zero(), HiddenAttribute | SystemAttribute | DirectoryAttribute, EntryArea);
  if (r.carry) {
    switch (r.ax) {
      case 2:   // file not found
      case 3:   // path not found
      case 18:  // no more files
        facts.kind = HostEntryKind::Missing;
        return;
      case 15:
        facts.kind = HostEntryKind::NoDrive;
        facts.details.Assign("there is no such drive");
        return;
      default:
        facts.kind = HostEntryKind::Unknown;
        return;
    }
  }
  const std::uint8_t attributes = EntryArea[21];
  DescribeAttributes(attributes, facts);
  facts.size = FoundSize(EntryArea);
  facts.readOnly = (attributes & ReadOnlyAttribute) != 0;
  facts.hidden = (attributes & (HiddenAttribute | SystemAttribute)) != 0;
  if (attributes & DirectoryAttribute) {
    facts.kind = HostEntryKind::Directory;
    facts.writable = true;
  } else if (attributes & VolumeAttribute) {
    facts.kind = HostEntryKind::Other;
  } else {
    facts.kind = HostEntryKind::File;
    facts.writable = !facts.readOnly;
  }
}

// A bulletin is written as BULL7.$W and renamed BULL7.$R once complete;
// BULL7.$0 and BULL7.$1 are an earlier version's. A run settles what it
// finds of them before it writes (replace.cpp): only a directory or a
// read-only file of the first two names, which will not go, stops it (5).
bool InspectHostOwnFile(const DosName& bulletin, std::uint8_t index, HostOwnFileFacts& facts) {
  facts = {};
  constexpr char States[] = {BeingWritten, Complete, '0', '1'};
  if (index >= sizeof States || !DosDeviceOf(bulletin.View()).empty()) return false;
  TemporaryName temporary;
  MakeTemporaryName(bulletin, States[index], temporary);
  const std::string_view text(temporary.Zero());
  facts.name.Assign(Tail(text, LastLevelStart(text)));
  DosName name;
  if (MakeDosName(text, name).Failed()) return true;
  HostEntryFacts entry;
  InspectHostEntry(name, entry);
  facts.present = entry.kind != HostEntryKind::Missing;
  facts.details.Assign(entry.details.View());
  if (!facts.present) return true;
  if (entry.kind != HostEntryKind::File || entry.readOnly) {
    if (index < 2) facts.error = AccessDenied;
    return true;
  }
  HostEntryFacts own;
  InspectHostEntry(bulletin, own);
  const bool copy = own.kind == HostEntryKind::Missing && entry.size > 0;
  facts.leftover = !copy || index == 0 ? HostLeftover::Stale
                   : index == 1        ? HostLeftover::PutInPlace
                                       : HostLeftover::MaybeOnly;
  return true;
}

std::string_view HostFixText(HostFix fix) { return DosFixText(fix); }

// Get free space (36h): AX sectors per cluster (FFFFh: no such drive), BX
// free clusters, CX bytes per sector; the drive is the name's, or the
// current one.
bool ReadHostFreeSpace(const DosName& name, std::uint32_t& freeBytes, std::uint32_t& clusterBytes) {
  const std::string_view text = name.View();
  char letter = text.size() >= 2 && text[1] == ':' ? text[0] : '@';
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  DosRegisters r;
  r.ax = 0x3600;
  r.dx = static_cast<std::uint16_t>(letter - '@');
  CallDos(r);
  if (r.ax == 0xFFFF || r.critical) return false;
  clusterBytes = static_cast<std::uint32_t>(r.ax) * r.cx;
  freeBytes = clusterBytes * r.bx;
  return clusterBytes != 0;
}
