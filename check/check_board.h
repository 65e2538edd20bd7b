// hourplot-check: looks at a board as a run of hourplot would, changes
// nothing, and tells in plain words what a run would do.
#pragma once

#include <cstdint>

// Record files are opened read-only: the checker asks the host whether
// they could be written instead of opening them so.
constexpr std::uint8_t ReadOnlyDenyNone = 0x40;

// The program entry; returns the exit code: 0 a run would write a full
// chart, 1 it would but something is off, 2 it would fail, 3 the checker
// could not tell.
std::uint8_t CheckBoard(int argumentCount, char** arguments);
