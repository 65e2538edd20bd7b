// What the compiler expects from a C library and a C++ run-time that DOS
// does not have: the memory routines it emits calls to, the throw
// functions the header-only library names, and the way into main.
#include <cstddef>
#include <cstdint>

#include "dos/host.h"
#include "dos/run_error.h"

int main(int argumentCount, char** arguments);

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

// Called by the start-up code once the stack is set and .bss is zero.
[[noreturn]] void StartDosProgram() {
  using Constructor = void (*)();
  extern Constructor __init_array_start[];
  extern Constructor __init_array_end[];
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  ExitHost(static_cast<std::uint8_t>(main(0, nullptr)));
}

}  // extern "C"

// The library's bounds checks (std::array::at, string_view::substr) name
// these; the program never takes those paths, and if it did, range check.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { StopWithRunError(RangeCheckError, "range check"); }
[[noreturn]] void __throw_out_of_range(const char*) { StopWithRunError(RangeCheckError, "range check"); }
[[noreturn]] void __throw_length_error(const char*) { StopWithRunError(RangeCheckError, "range check"); }
[[noreturn]] void __throw_logic_error(const char*) { StopWithRunError(RangeCheckError, "range check"); }
}  // namespace std
