/*
 * Classifies bulletin names and derives device and temporary names from them, working on the text
 * alone; the device test comes first, so NUL.TXT.CBS is a device, not invalid.
 */
#include "dos/dos16/names.h"

#include <string_view>

#include "dos/ascii.h"

namespace {

std::uint8_t LastPartStart(const DosName& name) { return static_cast<std::uint8_t>(LastLevelStart(name.View())); }

// The last part's dot, or its end.
std::uint8_t ExtensionDot(const DosName& name, std::uint8_t start) {
  std::uint8_t dot = start;
  while (dot < name.length && name.text[dot] != '.') ++dot;
  return dot;
}

}  // namespace

HostNameKind ClassifyDosBulletinName(const DosName& name) {
  // DOS finds a device by the name part before the first dot.
  if (!DosDeviceOf(name.View()).empty()) return HostNameKind::Device;
  std::uint8_t dots = 0;
  std::uint8_t partLength = 0;
  // The extra pass at the end sees a made-up separator, so the last part is checked too.
  for (std::uint8_t i = 0; i <= name.length; ++i) {
    const char c = i < name.length ? name.text[i] : '\\';
    if (c == '*' || c == '?') return HostNameKind::Invalid;
    if (IsDosSeparator(c) || c == ':') {
      // "." and ".." are directories, not names with dots.
      const bool dotsOnly = dots == partLength;
      // "BULL1.BUL.CBS" has 2 dots in 13 characters and fails; ".." has 2 in 2 and passes.
      if (dots > 1 && !(dotsOnly && dots == 2)) return HostNameKind::Invalid;
      dots = 0;
      partLength = 0;
      continue;
    }
    ++partLength;
    if (c == '.') ++dots;
  }
  return HostNameKind::Ordinary;
}

void MakeDeviceName(const DosName& name, DosName& device) {
  const std::string_view base = DosDeviceOf(name.View());
  // This needs base to lie inside name: its end less the name's start keeps the directory, 6 bytes
  // for C:\NUL.TXT.
  device.length = static_cast<std::uint8_t>(base.data() + base.size() - name.text.data());
  for (std::uint8_t i = 0; i < device.length; ++i) device.text[i] = name.text[i];
  device.text[device.length] = '\0';
}

void MakeTemporaryName(const DosName& name, char state, TemporaryName& temporary) {
  const std::uint8_t dot = ExtensionDot(name, LastPartStart(name));
  std::uint8_t used = 0;
  for (; used < dot; ++used) temporary.text[used] = name.text[used];
  temporary.text[used++] = '.';
  temporary.text[used++] = '$';
  // Without an extension, or with a bare dot, no letter goes in: BULL7 and BULL7. both give
  // BULL7.$W.
  if (dot + 1U < name.length) temporary.text[used++] = UpperAscii(name.text[dot + 1U]);
  temporary.text[used++] = state;
  temporary.text[used] = '\0';
}
