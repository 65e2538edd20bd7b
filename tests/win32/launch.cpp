// Starts one program under wine with an exact command line and an exact
// environment block, which wine's own start from Linux cannot give (it
// re-quotes the arguments and rewrites the environment). Can also set a
// file's attributes and hold a file open, as another program on the same
// machine would, while the run goes on.
//
//   launch.exe COMMAND_LINE_FILE ENVIRONMENT_FILE DIRECTORY [option]...
//     --attrib PATH FLAGS         FLAGS: any of h s r (hidden, system, read-only)
//     --hold PATH SHARE MS        opens PATH for reading, sharing SHARE (any of
//                                 r w d, or - for none); closes it after MS
//                                 milliseconds, or when the run ends if MS is 0
//     --check-attrib PATH FLAGS   after the run, PATH must carry exactly these of
//                                 h s r (- for none); exit code 251 if not
//
// The command line file holds the bytes CreateProcess gets, the program's
// name first; the environment file holds NAME=value entries, each ended by a
// zero byte. The exit code is the program's; 250 and up are the launcher's own.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int LauncherFailed = 250;
constexpr int CheckFailed = 251;
constexpr DWORD CheckedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "launch: %s %s (error %lu)\n", what, detail, GetLastError());
  std::exit(LauncherFailed);
}

std::string ReadWholeFile(const char* name) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot open", name);
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

DWORD ShareModeOf(const char* letters) {
  DWORD share = 0;
  for (const char* c = letters; *c != '\0'; ++c) {
    if (*c == 'r') share |= FILE_SHARE_READ;
    if (*c == 'w') share |= FILE_SHARE_WRITE;
    if (*c == 'd') share |= FILE_SHARE_DELETE;
  }
  return share;
}

DWORD AttributesOf(const char* letters) {
  DWORD attributes = 0;
  for (const char* c = letters; *c != '\0'; ++c) {
    if (*c == 'h') attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (*c == 's') attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (*c == 'r') attributes |= FILE_ATTRIBUTE_READONLY;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

struct Check {
  const char* path = nullptr;
  DWORD attributes = 0;
};

struct Hold {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD milliseconds = 0;
};

DWORD WINAPI ReleaseLater(void* parameter) {
  auto* hold = static_cast<Hold*>(parameter);
  Sleep(hold->milliseconds);
  CloseHandle(hold->file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: launch COMMAND_LINE_FILE ENVIRONMENT_FILE DIRECTORY [option]...\n");
    return LauncherFailed;
  }
  std::string commandLine = ReadWholeFile(argv[1]);
  std::string environment = ReadWholeFile(argv[2]);
  environment.push_back('\0');  // the empty entry that ends the block
  environment.push_back('\0');  // an empty block still needs its end
  const char* directory = argv[3];

  Hold holds[8];
  int holdCount = 0;
  Check checks[8];
  int checkCount = 0;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--attrib") == 0 && i + 2 < argc) {
      if (!SetFileAttributesA(argv[i + 1], AttributesOf(argv[i + 2]))) Fail("cannot set attributes of", argv[i + 1]);
      i += 2;
    } else if (std::strcmp(argv[i], "--hold") == 0 && i + 3 < argc && holdCount < 8) {
      Hold& hold = holds[holdCount++];
      hold.file = CreateFileA(argv[i + 1], GENERIC_READ, ShareModeOf(argv[i + 2]), nullptr, OPEN_EXISTING, 0, nullptr);
      if (hold.file == INVALID_HANDLE_VALUE) Fail("cannot hold", argv[i + 1]);
      hold.milliseconds = static_cast<DWORD>(std::strtoul(argv[i + 3], nullptr, 10));
      if (hold.milliseconds > 0 && CreateThread(nullptr, 0, ReleaseLater, &hold, 0, nullptr) == nullptr)
        Fail("cannot start a thread for", argv[i + 1]);
      i += 3;
    } else if (std::strcmp(argv[i], "--check-attrib") == 0 && i + 2 < argc && checkCount < 8) {
      checks[checkCount++] = Check{argv[i + 1], AttributesOf(argv[i + 2]) & CheckedAttributes};
      i += 2;
    } else {
      Fail("unknown option", argv[i]);
    }
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(), directory, &startup,
                      &process))
    Fail("cannot start", commandLine.c_str());
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = LauncherFailed;
  if (!GetExitCodeProcess(process.hProcess, &code)) Fail("no exit code from", commandLine.c_str());
  for (int i = 0; i < holdCount; ++i)
    if (holds[i].milliseconds == 0) CloseHandle(holds[i].file);
  for (int i = 0; i < checkCount; ++i) {
    const DWORD attributes = GetFileAttributesA(checks[i].path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & CheckedAttributes) != checks[i].attributes) {
      std::fprintf(stderr, "launch: %s has attributes %#lx, not %#lx\n", checks[i].path, attributes,
                   checks[i].attributes);
      return CheckFailed;
    }
  }
  return static_cast<int>(code);
}
