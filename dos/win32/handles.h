// Windows handles in the seam's opaque handle.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "dos/host.h"

inline HANDLE HostHandleOf(const DosHandle& file) { return reinterpret_cast<HANDLE>(file.value); }

inline void SetDosHandle(DosHandle& file, HANDLE handle) {
  file.value = reinterpret_cast<std::uintptr_t>(handle);
  file.open = true;
}
