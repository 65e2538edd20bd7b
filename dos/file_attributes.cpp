/*
 * Words attribute bits and suggested fixes for a report, in DOS terms.
 */
#include "dos/file_attributes.h"

void DescribeAttributes(std::uint32_t attributes, HostEntryFacts& facts) {
  facts.details.Assign("attributes ");
  // If the length is still this after the tests, no letter was added: 0x21 gives "attributes RA",
  // but 0x08 gives "attributes none", since the volume bit has no letter.
  const std::size_t start = facts.details.Length();
  if (attributes & ReadOnlyAttribute) facts.details.Append('R');
  if (attributes & HiddenAttribute) facts.details.Append('H');
  if (attributes & SystemAttribute) facts.details.Append('S');
  if (attributes & ArchiveAttribute) facts.details.Append('A');
  if (attributes & DirectoryAttribute) facts.details.Append('D');
  if (facts.details.Length() == start) facts.details.Append("none");
}

std::string_view DosFixText(HostFix fix) {
  switch (fix) {
    case HostFix::SetHome:
      return "SET QXPATH=C:\\QX";
    case HostFix::AllowWrite:
    case HostFix::GiveToUser:
      return "ATTRIB -R";
    case HostFix::ClearHidden:
      return "ATTRIB -H -S";
    case HostFix::LineEnds:
      return "save it again with EDIT, which writes CR LF";
  }
  // Reached only for a value outside the enumeration.
  return "";
}
