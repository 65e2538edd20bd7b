#include "dos/dos_name.h"

DosError MakeDosName(std::string_view text, DosName& name) {
  if (text.empty() || text.size() > MaxDosNameLength || IsDosSeparator(text.back())) return PathNotFound;
  for (std::size_t i = 0; i < text.size(); ++i) name.text[i] = text[i];
  name.length = static_cast<std::uint8_t>(text.size());
  name.text[name.length] = '\0';
  return NoError;
}
