// DOS error numbers, and the translation of the host's answers into them.
#pragma once

#include <string>

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;
constexpr int RangeCheckError = 201;

// What the failed call was doing; the same errno means different things.
enum class IoStep { Open, Read, Write, Close };

// The DOS number for a host errno. For a missing file on Open, hostPath
// tells "file not found" (its directory exists) from "path not found".
int DosErrorFor(int hostError, IoStep step, const std::string& hostPath = {});
