// The seam between the program and the system it runs on. Every host
// (dos/posix, dos/win32, dos/dos16) implements exactly these functions, in
// DOS's terms: DOS error numbers, opaque handles, checked DOS names. The
// shared layer in dos/ builds the program's services on them.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/dos_name.h"
#include "dos/short_string.h"

// An open file, whatever the host calls it.
struct DosHandle {
  std::uintptr_t value = 0;
  bool open = false;
};

struct SystemDate {
  std::uint16_t year = 1980;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
};

// Start-up, before anything else: takes the environment block as the
// process received it, sets up whatever the host needs so that a failure is
// reported rather than fatal, and hands back the command tail: what
// followed the program's name, at most 255 bytes.
ShortString<255> StartHost(int argumentCount, char** arguments);
// Ends the process; nothing is flushed, since nothing is buffered. The
// program's only way out besides returning from main.
[[noreturn]] void ExitHost(std::uint8_t code);

// Byte offset of the environment block (NAME=value entries, each ended by a
// zero byte, the block by an empty entry); 0 past its end.
unsigned char ReadEnvironmentByte(std::uint16_t offset);

// The whole of bytes to standard output, or the error. The second is the
// report's way out when standard output itself has failed; best effort.
DosError WriteStandardOutput(std::string_view bytes);
void WriteStandardError(std::string_view bytes);

// The local date of the system.
SystemDate ReadSystemDate();

// Find first matching file with attribute mask 0: true only for an
// ordinary file (read-only and archive included; hidden, system,
// directories and volume labels not).
bool FindOrdinaryFile(const DosName& name);

// Open an existing file (DOS 3Dh) in openMode: access in bits 0-2
// (0 read, 1 write, 2 both), sharing in bits 4-6.
DosError OpenHostFile(const DosName& name, std::uint8_t openMode, DosHandle& file);
// Position at a byte offset from the start; past the end is no failure.
DosError SeekHostFile(DosHandle& file, std::uint32_t offset);
// Reads up to size bytes; got is 0 only at the end of the file.
DosError ReadHostFile(DosHandle& file, void* bytes, std::uint16_t size, std::uint16_t& got);
DosError CloseHostFile(DosHandle& file);

// Whether two names reach one existing file: the same device and inode on
// Linux (links followed as a replacement follows them), the same name once
// resolved on DOS and Windows. A name that cannot be looked up is no match.
bool SameHostFile(const DosName& first, const DosName& second);

// What a run makes of a bulletin of this name: the host's one rule, which
// the run asks for both bulletins before it creates either, and the
// checker asks as well.
enum class HostNameKind : std::uint8_t {
  Ordinary,   // a file of that name
  Device,     // the device of that name gets the bulletin, and no file is made
  Invalid,    // a name the host cannot create: path not found (3)
  Reserved,   // a name the host keeps for files of its own: access denied (5)
  Forbidden,  // a device no bulletin may go to (DOS's clock: its bytes would set the time): access denied (5)
};
HostNameKind ClassifyBulletinName(const DosName& name);
// Asked next for each bulletin of a file's name, again before either is
// created: what the host would refuse at the creation (a directory of the
// name, a read-only bulletin) is refused here, and the host may settle
// what its earlier runs left beside the bulletin.
DosError PrepareReplacement(const DosName& name);
// An output that replaces name only once it is whole: created under a
// temporary name beside it, written, committed, then put in place. At most
// one is pending at a time.
DosError CreateReplacement(const DosName& name, DosHandle& file);
// All of size bytes or an error: a short write is 101 (the disk is full).
DosError WriteHostFile(DosHandle& file, const void* bytes, std::uint16_t size);
// Whatever the host holds goes to the disk.
DosError CommitHostFile(DosHandle& file);
// Closes the file and puts it in place of the old one, which stays
// whole until then.
DosError InstallReplacement(DosHandle& file);
// For the stop on an error: closes and removes a replacement not yet
// installed, so last night's file stays and nothing is left beside it.
void DiscardReplacement();

// What the host can tell of a name without opening, creating or changing
// anything: how the board checker learns whether a file or a directory
// could be written.
enum class HostEntryKind : std::uint8_t {
  Missing,    // nothing of that name, or a level above it is missing
  NoDrive,    // the name's drive is not there (not mapped, on Linux)
  File,       // an ordinary file
  Directory,  // a directory
  Other,      // a device, a FIFO, a volume label
  Refused,    // a link a run does not follow, or no search permission above it: access denied (5)
  LinkLoop,   // a chain of links that never ends: a run's lookup fails, path not found (3)
  Unknown,    // the host failed to answer
};

struct HostEntryFacts {
  HostEntryKind kind = HostEntryKind::Missing;
  // A file: the running user may open it for writing; a directory: may
  // create and rename files in it.
  bool writable = false;
  bool readOnly = false;  // no write permission bit, or the read-only attribute
  bool hidden = false;    // hidden or system: DOS's search skips it
  // A file another user owns, so that only its owner (or root) can let
  // the running user write it: the fix is to give it to that user.
  bool foreignOwner = false;
  // A file a run could write but not replace: a sticky directory keeps
  // another user's file from being renamed over.
  bool replaceRefused = false;
  std::uint32_t size = 0;
  ShortString<200> hostName;  // where the host looked, in its own terms
  ShortString<120> details;   // owner and mode, or attributes; for a missing drive, what to set
};

void InspectHostEntry(const DosName& name, HostEntryFacts& facts);

// The files a run keeps or makes beside a bulletin (the lock file, the
// temporary names), one by one from index 0 until false: what a run would
// meet in each, as the checker asks. Nothing is opened or changed.
enum class HostLeftover : std::uint8_t {
  None,          // nothing to tell: a lock file in use, or none left
  Stale,         // a stopped or cut-off run's: the next run deletes it before it writes
  PutInPlace,    // a complete bulletin whose name is free: the next run puts it in place first
  MaybeOnly,     // perhaps the only copy of a missing bulletin: kept until a run has put one in place
  ReadOnlyLock,  // a lock file left read-only: the next run clears the attribute and takes it over
};
struct HostOwnFileFacts {
  ShortString<16> name;  // its name in the bulletin's directory
  bool present = false;
  DosError error;             // what a run stops with there, or none
  bool foreignOwner = false;  // the fix is to give it to the board's user
  // Left by an earlier run (with no error): what the next run does with it.
  HostLeftover leftover = HostLeftover::None;
  ShortString<120> details;  // kind, owner and mode, or attributes
};
bool InspectHostOwnFile(const DosName& bulletin, std::uint8_t index, HostOwnFileFacts& facts);

// The room on the disk that holds name's directory: free bytes, in whole
// clusters of clusterBytes. False where the host does not tell (Linux and
// Windows leave a full disk to the run's write).
bool ReadHostFreeSpace(const DosName& name, std::uint32_t& freeBytes, std::uint32_t& clusterBytes);

// The host's own words for the fixes the checker tells.
enum class HostFix : std::uint8_t {
  SetHome,      // how QXPATH is set
  AllowWrite,   // a file the running user may not write
  ClearHidden,  // a file DOS's search skips
  GiveToUser,   // a file of another owner
  LineEnds,     // qx.cnf without the CRs of DOS line ends
};
std::string_view HostFixText(HostFix fix);
