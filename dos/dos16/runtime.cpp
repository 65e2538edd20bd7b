// What the compiler expects from a C library and a C++ run-time that DOS
// does not have: the memory routines it emits calls to, the throw
// functions the header-only library names, and what runs around main.
#include <cstddef>
#include <cstdint>

#include "dos/host.h"
#include "dos/run_error.h"

extern "C" {

// The string instructions work on ES:DI and DS:SI; in a .COM program both
// segments are ours.
void* memcpy(void* destination, const void* source, std::size_t size) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(size) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + size) return memcpy(destination, source, size);
  // Overlapping with the destination above: copy from the end down.
  d += size - 1;
  s += size - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(size) : : "memory");
  return destination;
}

void* memset(void* destination, int value, std::size_t size) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(size) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* first, const void* second, std::size_t size) {
  const auto* a = static_cast<const unsigned char*>(first);
  const auto* b = static_cast<const unsigned char*>(second);
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Not a loop: the compiler would turn one back into a call of strlen.
std::size_t strlen(const char* text) {
  const char* end = text;
  std::size_t count = 0xFFFF;
  asm volatile("repne scasb" : "+D"(end), "+c"(count) : "a"(0) : "memory");
  return static_cast<std::size_t>(end - text) - 1;
}

// The start-up code calls these in turn, around main: the constructors of
// static objects (com.ld gathers them), and the end with main's result.
void RunConstructors() {
  using Constructor = void (*)();
  extern Constructor InitArrayStart[];
  extern Constructor InitArrayEnd[];
  for (Constructor* c = InitArrayStart; c != InitArrayEnd; ++c) (*c)();
}

[[noreturn]] void EndDosProgram(int exitCode) { ExitHost(static_cast<std::uint8_t>(exitCode)); }

}  // extern "C"

// The library's bounds checks (std::array::at, string_view::substr) name
// these (declared there as not returning); the program never takes those
// paths, and if it did, range check.
namespace std {
void __throw_out_of_range_fmt(const char*, ...) { StopWithRunError(RangeCheckError, "range check"); }
void __throw_out_of_range(const char*) { StopWithRunError(RangeCheckError, "range check"); }
void __throw_length_error(const char*) { StopWithRunError(RangeCheckError, "range check"); }
void __throw_logic_error(const char*) { StopWithRunError(RangeCheckError, "range check"); }
}  // namespace std
