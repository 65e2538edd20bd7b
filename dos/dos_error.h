// DOS error numbers: what every host's answers are turned into.
#pragma once

#include <cstdint>

// 0 for success; [[nodiscard]] so no failed call goes unchecked.
struct [[nodiscard]] DosError {
  std::uint16_t number = 0;

  constexpr bool Failed() const { return number != 0; }
  friend constexpr bool operator==(DosError, DosError) = default;
};

constexpr DosError NoError{0};
constexpr DosError FileNotFound{2};
constexpr DosError PathNotFound{3};
constexpr DosError TooManyOpenFiles{4};
constexpr DosError AccessDenied{5};
constexpr DosError InvalidHandle{6};
constexpr DosError DiskReadError{100};
constexpr DosError DiskWriteError{101};
constexpr DosError RangeCheckError{201};
