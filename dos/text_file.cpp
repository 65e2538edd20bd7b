/*
 * Reads text line by line through one block buffer and writes it through another. For input, the
 * bytes from position to filled are still unread; the block is refilled only once they are used
 * up, and a read of 0 bytes sets exhausted, after which the host is not asked again. For output,
 * bytes collect until the block overflows or a flush or the close sends them out. The close also
 * installs the finished file under its name.
 */
#include "dos/text_file.h"

namespace {

// Overwrites the buffer from its start, so it may be called only when position equals filled.
// After a failed read both stay as they were.
DosError FillInput(TextInput& file) {
  std::uint16_t got = 0;
  if (DosError error =
          ReadHostFile(file.handle, file.buffer.data(), static_cast<std::uint16_t>(file.buffer.size()), got);
      error.Failed())
    return error;
  file.position = 0;
  file.filled = got;
  file.exhausted = got == 0;
  return NoError;
}

// The next byte without taking it, or -1 at the physical end.
DosError PeekInput(TextInput& file, std::int16_t& byte) {
  if (file.position == file.filled && !file.exhausted)
    if (DosError error = FillInput(file); error.Failed()) return error;
  // The 16-bit result keeps a byte 0xFF, read as 255, apart from the -1 of the end.
  byte = file.position < file.filled ? file.buffer[file.position] : std::int16_t{-1};
  return NoError;
}

DosError WriteBuffer(TextOutput& file) {
  if (file.used == 0) return NoError;
  DosError error = WriteHostFile(file.handle, file.buffer.data(), file.used);
  file.used = 0;
  return error;
}

}  // namespace

DosError OpenTextInput(TextInput& file, std::string_view name) {
  file.position = 0;
  file.filled = 0;
  file.exhausted = false;
  DosName dosName;
  if (DosError error = MakeDosName(name, dosName); error.Failed()) return error;
  return OpenHostFile(dosName, 0x00, file.handle);
}

namespace {

// Past 80 characters a line's rest is only skipped: a long file may hold
// no CR at all.
void SkipLineRest(TextInput& file) {
  while (file.position < file.filled && file.buffer[file.position] != '\r' &&
         file.buffer[file.position] != EndOfFileMark)
    ++file.position;
}

// The buffered bytes of the line into line; ended once its CR (with an LF
// after it) or the end-of-file mark is reached.
DosError TakeBufferedLine(TextInput& file, ShortString<80>& line, bool& ended) {
  ended = true;
  while (file.position < file.filled) {
    const unsigned char byte = file.buffer[file.position];
    // The mark is not taken, so later reads yield empty lines and TextInputAtEnd stays true.
    if (byte == EndOfFileMark) return NoError;
    ++file.position;
    if (byte == '\r') {
      std::int16_t next = 0;
      // The CR may be the last byte of the block. The peek then refills the buffer and resets
      // position to 0, so the step over the LF counts in the new block.
      if (DosError error = PeekInput(file, next); error.Failed()) return error;
      if (next == '\n') ++file.position;
      return NoError;
    }
    line.Append(static_cast<char>(byte));  // past 80 characters nothing is kept
  }
  ended = false;
  return NoError;
}

}  // namespace

DosError ReadTextLine(TextInput& file, ShortString<80>& line) {
  line.Clear();
  for (;;) {
    if (file.position == file.filled) {
      if (!file.exhausted)
        if (DosError error = FillInput(file); error.Failed()) return error;
      if (file.position == file.filled) return NoError;  // the physical end
    }
    // The line can be full here only from its second block on: with full reads, a 5000-character
    // line at the file's start sends 4096 through TakeBufferedLine, and the other 904 are skipped
    // here.
    if (line.Length() == line.text.size()) SkipLineRest(file);
    bool ended = false;
    if (DosError error = TakeBufferedLine(file, line, ended); error.Failed() || ended) return error;
  }
}

DosError TextInputAtEnd(TextInput& file, bool& atEnd) {
  std::int16_t byte = 0;
  if (DosError error = PeekInput(file, byte); error.Failed()) return error;
  atEnd = byte < 0 || byte == EndOfFileMark;
  return NoError;
}

DosError CloseTextInput(TextInput& file) { return CloseHostFile(file.handle); }

DosError CheckTextOutputName(std::string_view name) {
  DosName dosName;
  if (DosError error = MakeDosName(name, dosName); error.Failed()) return error;
  switch (ClassifyBulletinName(dosName)) {
    case HostNameKind::Invalid:
      return PathNotFound;
    case HostNameKind::Reserved:
    case HostNameKind::Forbidden:
      return AccessDenied;
    case HostNameKind::Ordinary:
      return PrepareReplacement(dosName);
    default:
      return NoError;
  }
}

DosError CheckOutputIsNotInput(std::string_view output, std::string_view input) {
  DosName outputName;
  DosName inputName;
  // A name no host can reach is no file of the run's.
  if (MakeDosName(output, outputName).Failed() || MakeDosName(input, inputName).Failed()) return NoError;
  return SameHostFile(outputName, inputName) ? AccessDenied : NoError;
}

DosError CreateTextOutput(TextOutput& file, std::string_view name) {
  file.used = 0;
  DosName dosName;
  if (DosError error = MakeDosName(name, dosName); error.Failed()) return error;
  return CreateReplacement(dosName, file.handle);
}

DosError WriteTextOutput(TextOutput& file, std::string_view bytes) {
  for (char c : bytes) {
    // A full block is written only when another byte arrives: with 1024-byte blocks, byte 1025
    // sends out the first 1024 and waits alone.
    if (file.used == file.buffer.size())
      if (DosError error = WriteBuffer(file); error.Failed()) return error;
    file.buffer[file.used++] = c;
  }
  return NoError;
}

DosError FlushTextOutput(TextOutput& file) {
  if (DosError error = WriteBuffer(file); error.Failed()) return error;
  return CommitHostFile(file.handle);
}

DosError CloseTextOutput(TextOutput& file) {
  // When this last write fails, the install is not reached and the file is not put in place.
  if (DosError error = WriteBuffer(file); error.Failed()) return error;
  return InstallReplacement(file.handle);
}
