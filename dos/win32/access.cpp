// What Windows can tell of a board's name without opening it: the
// attributes, and an access check of the running user's token against the
// file's security descriptor.
#include <array>

#include "dos/file_attributes.h"
#include "dos/host.h"
#include "dos/win32/handles.h"
#include "dos/win32/temporary.h"

namespace {

// A file or directory's security descriptor; large ones are rare.
alignas(8) std::array<unsigned char, 8192> Descriptor;

// 1 granted, 0 refused, -1 the check could not be made.
int CheckAccess(const char* path, DWORD desired) {
  DWORD needed = 0;
  if (!GetFileSecurityA(path, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        Descriptor.data(), static_cast<DWORD>(Descriptor.size()), &needed))
    return -1;
  HANDLE token = nullptr;
  if (!ImpersonateSelf(SecurityImpersonation)) return -1;
  const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
  RevertToSelf();
  if (!opened) return -1;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  MapGenericMask(&desired, &mapping);
  std::array<unsigned char, 256> privileges{};
  DWORD privilegesSize = static_cast<DWORD>(privileges.size());
  DWORD granted = 0;
  BOOL status = FALSE;
  const BOOL checked =
      AccessCheck(Descriptor.data(), token, desired, &mapping, reinterpret_cast<PPRIVILEGE_SET>(privileges.data()),
                  &privilegesSize, &granted, &status);
  CloseHandle(token);
  if (!checked) return -1;
  return status ? 1 : 0;
}

bool IsDriveRoot(std::string_view name) {
  return (name.size() == 2 && name[1] == ':') ||
         (name.size() == 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/'));
}

}  // namespace

void InspectHostEntry(const DosName& name, HostEntryFacts& facts) {
  facts = {};
  std::array<char, MaxDosNameLength + 2> path{};
  std::size_t length = name.View().size();
  for (std::size_t i = 0; i < length; ++i) path[i] = name.View()[i];
  if (IsDriveRoot(name.View())) {
    path[2] = '\\';
    length = 3;
    path[3] = '\0';
    if (GetDriveTypeA(path.data()) == DRIVE_NO_ROOT_DIR) {
      facts.kind = HostEntryKind::NoDrive;
      facts.details.Assign("there is no such drive");
      return;
    }
  }
  std::array<char, MAX_PATH> full{};
  const DWORD fullLength = GetFullPathNameA(path.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (fullLength > 0 && fullLength < full.size()) facts.hostName.Assign({full.data(), fullLength});

  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.data(), GetFileExInfoStandard, &data)) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_NETPATH:
        facts.kind = HostEntryKind::Missing;
        return;
      case ERROR_INVALID_DRIVE:
        facts.kind = HostEntryKind::NoDrive;
        facts.details.Assign("there is no such drive");
        return;
      case ERROR_ACCESS_DENIED:
        facts.kind = HostEntryKind::Refused;
        return;
      default:
        facts.kind = HostEntryKind::Unknown;
        return;
    }
  }
  const DWORD attributes = data.dwFileAttributes;
  DescribeAttributes(attributes, facts);
  facts.size = data.nFileSizeHigh != 0 ? 0xFFFFFFFFU : data.nFileSizeLow;
  facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (attributes & FILE_ATTRIBUTE_DEVICE) {
    facts.kind = HostEntryKind::Other;
    return;
  }
  facts.kind = directory ? HostEntryKind::Directory : HostEntryKind::File;
  // The read-only attribute refuses a file's writing whatever the rights;
  // on a directory Windows ignores it.
  const int access = CheckAccess(path.data(), directory ? FILE_ADD_FILE | FILE_DELETE_CHILD : FILE_GENERIC_WRITE);
  if (access < 0) facts.details.Append(", access not checked");
  facts.writable = access != 0 && (directory || !facts.readOnly);
}

// The lock file is opened for reading and writing: a read-only one is
// taken over (its attribute cleared), a directory of its name refuses
// every run. The temporary names are the
// process's own and tried anew when taken.
bool InspectHostOwnFile(const DosName& bulletin, std::uint8_t index, HostOwnFileFacts& facts) {
  facts = {};
  if (index > 0) return false;
  facts.name.Assign(LockFileName);
  HostName lock;
  JoinName(DirectoryOf(bulletin.View()), LockFileName, lock);
  const DWORD attributes = GetFileAttributesA(lock.data());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  facts.present = true;
  HostEntryFacts described;
  DescribeAttributes(attributes, described);
  facts.details.Assign(described.details.View());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    facts.error = AccessDenied;
  else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    facts.leftover = HostLeftover::ReadOnlyLock;
  return true;
}

std::string_view HostFixText(HostFix fix) { return DosFixText(fix); }

bool ReadHostFreeSpace(const DosName&, std::uint32_t&, std::uint32_t&) { return false; }
