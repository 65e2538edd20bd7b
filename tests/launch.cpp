/*
 * Starts a program in a child process with a chosen environment, limits, signals and user, and
 * collects its exit code, signal, CPU time and output. The Child constructor forks and executes; a
 * close-on-exec pipe tells the parent whether the start failed. Later calls watch the process
 * through wait4, and reaped_ marks that its pid has been collected and must not be waited for
 * again. Output travels through files in the scratch directory, which Wait reads and the
 * destructor removes. The last functions pick numbered operations out of a trace text.
 */
#include "tests/launch.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The program's path: as given when it names a directory, else the first
// executable of that name along PATH, as execvp would find it.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr && *path != '\0' ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    // An empty PATH element stands for the current directory: /usr/bin::/bin tries ./name second.
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

std::string Failure(const char* step, const std::string& path, int error) {
  return std::string(step) + " " + path + ": " + std::strerror(error);
}

// A descriptor of the program, opened while the test still may. An
// unprivileged child gets a copy in memory: the build tree's files may be
// closed to others (a 0700 checkout with umask 077), a memfd never is.
int OpenProgram(const std::string& path, bool copy, std::string& failure) {
  int program = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (program < 0) {
    failure = Failure("open", path, errno);
    return -1;
  }
  if (!copy) return program;
  int memory = memfd_create("program", MFD_CLOEXEC);
  if (memory < 0) {
    failure = Failure("memfd_create for", path, errno);
    close(program);
    return -1;
  }
  char block[65536];
  ssize_t n;
  while ((n = read(program, block, sizeof block)) > 0) {
    if (write(memory, block, static_cast<std::size_t>(n)) != n) {
      failure = Failure("copy", path, errno);
      // A short write counts as failure too. Setting n to -1 leads into the shared cleanup below,
      // where the message already set keeps the read message from replacing it.
      n = -1;
      break;
    }
  }
  if (n < 0 && failure.empty()) failure = Failure("read", path, errno);
  close(program);
  if (n < 0) {
    close(memory);
    return -1;
  }
  return memory;
}

// In the child: tell the parent which step failed and why, then end.
[[noreturn]] void FailInChild(int report, const char* step, const std::string& path) {
  const std::string text = Failure(step, path, errno);
  if (write(report, text.data(), text.size()) < 0) _exit(127);
  _exit(127);
}

}  // namespace

// Returns missing only when the file cannot be opened; an empty file gives an empty string, and a
// read error ends the text at what was read so far.
std::string ReadWholeFile(const std::string& path, const char* missing) {
  int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return missing;
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  while ((n = read(handle, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  close(handle);
  return bytes;
}

std::string Describe(const Outcome& outcome) {
  std::ostringstream text;
  if (!outcome.launchFailure.empty()) text << "not started: " << outcome.launchFailure << "\n";
  text << "exit " << outcome.exitCode << ", signal " << outcome.signal << (outcome.timedOut ? ", timed out" : "")
       << "\nstdout: " << outcome.out << "\nstderr: " << outcome.err;
  return text.str();
}

Child::Child(const Launch& launch, const std::string& scratch) {
  static int serial = 0;
  // The pid separates test processes sharing a scratch directory, the serial separates children of
  // one process: the second child of process 812 writes .out-812-2 and .out-812-2.err.
  outPath_ = scratch + "/.out-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  errPath_ = outPath_ + ".err";
  const std::string path = FindProgram(launch.command.at(0));
  // The pointers refer to strings owned by launch, which is enough because the exec happens before
  // this constructor returns. Building both arrays ahead of the fork leaves the child no
  // allocation to do for them.
  std::vector<char*> argv;
  for (const auto& word : launch.command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : launch.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  // Each step from here to the fork runs only while launchFailure is empty, so the first failure
  // is the one reported.
  int program = OpenProgram(path, launch.unprivileged, outcome_.launchFailure);
  int report[2] = {-1, -1};
  if (program >= 0 && pipe2(report, O_CLOEXEC) != 0) outcome_.launchFailure = Failure("pipe for", path, errno);
  if (outcome_.launchFailure.empty()) {
    pid_ = fork();
    if (pid_ < 0) outcome_.launchFailure = Failure("fork for", path, errno);
  }
  // The child never leaves this block: either fexecve replaces it or FailInChild ends it.
  if (pid_ == 0) {
    close(report[0]);
    int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(err, 2) < 0) FailInChild(report[1], "open", errPath_);
    if (launch.closedStandardOutput) {
      close(1);
    } else {
      // With a descriptor from the caller outPath_ is not created, so Wait finds no output file to
      // read.
      int out = launch.standardOutput >= 0 ? launch.standardOutput
                                           : open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) FailInChild(report[1], "open", outPath_);
    }
    if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0)
      FailInChild(report[1], "chdir", launch.directory);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would leave a core file
    // Zero is a real limit; a negative value means none. Soft and hard limits are equal, so an
    // unprivileged program cannot raise it again.
    if (launch.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit), static_cast<rlim_t>(launch.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) FailInChild(report[1], "setrlimit for", path);
    }
    // Ignored signals stay ignored across exec, so whatever the test runner ignores must be reset
    // first. The caller's list comes second and wins for a signal named in both.
    for (int stop : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) signal(stop, SIG_DFL);
    for (int ignored : launch.ignoredSignals) signal(ignored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    // The blocked-signal mask also survives exec.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.unprivileged) {
      // The order matters: after setuid the process may no longer change its groups. The output
      // files, chdir and limits come earlier, while the child still has the test's rights.
      if (setgroups(launch.groups.size(), launch.groups.data()) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0)
        FailInChild(report[1], "drop to nobody for", path);
    }
    // The descriptor closes on exec, so this starts binaries but not #! scripts, whose interpreter
    // would be handed a path to a closed descriptor.
    fexecve(program, argv.data(), envp.data());
    FailInChild(report[1], "exec", path);
  }
  if (program >= 0) close(program);
  // The parent must give up its own write end, or the read loop below would never see the end of
  // the pipe.
  if (report[1] >= 0) close(report[1]);
  if (pid_ > 0) {
    // Nothing comes before the exec closes the pipe, unless the start failed.
    char text[512];
    ssize_t n;
    while ((n = read(report[0], text, sizeof text)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      outcome_.launchFailure.append(text, static_cast<std::size_t>(n));
    }
    // Any text means the child has ended itself with 127. Collecting it here leaves no zombie and
    // keeps that 127 out of exitCode.
    if (!outcome_.launchFailure.empty()) {
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
  }
  if (report[0] >= 0) close(report[0]);
  // ADD_FAILURE does not stop the test, so the caller still gets the object, with launchFailure
  // set in its outcome.
  if (!outcome_.launchFailure.empty()) ADD_FAILURE() << "could not start " << path << ": " << outcome_.launchFailure;
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    // SIGKILL also ends a stopped child, so the wait after it cannot hang on one.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(outPath_.c_str());
  unlink(errPath_.c_str());
  // libfaketime, preloaded without its wrapper, may leave its shared memory.
  if (pid_ > 0)
    for (const char* name : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"})
      unlink((name + std::to_string(pid_)).c_str());
}

// False if the child ends instead of stopping, in which case Poll has recorded its outcome for a
// later Wait, and false on timeout, which leaves it running.
bool Child::WaitStopped(double seconds) {
  int status = 0;
  return !reaped_ && Poll(seconds, WUNTRACED, status) && WIFSTOPPED(status);
}

void Child::Signal(int number) const {
  // For kill, 0 or a negative number would address a group or every process instead of one child.
  if (pid_ > 0) kill(pid_, number);
}

void Child::Continue() const { Signal(SIGCONT); }

// Does not block. When the child has ended, its result is recorded, so a later Wait only has to
// read the output.
bool Child::Ended() {
  if (reaped_) return true;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  Record(status, usage);
  return true;
}

Outcome Child::Wait(double seconds) {
  int status = 0;
  if (!reaped_ && !Poll(seconds, 0, status)) {
    // A timeout skips Record, so exitCode and signal do not show this SIGKILL; timedOut tells it
    // instead.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    outcome_.timedOut = true;
  }
  outcome_.out = ReadWholeFile(outPath_);
  outcome_.err = ReadWholeFile(errPath_);
  return outcome_;
}

// Asks every 200 microseconds until the state changes or the time is up. The question comes before
// the deadline check, so even zero seconds gets one try. A stop is reported only if flags holds
// WUNTRACED and is not recorded, as the child is still alive.
bool Child::Poll(double seconds, int flags, int& status) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    rusage usage{};
    pid_t got = wait4(pid_, &status, WNOHANG | flags, &usage);
    if (got == pid_) {
      if (!WIFSTOPPED(status)) Record(status, usage);
      return true;
    }
    if (got < 0 || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void Child::Record(int status, const rusage& usage) {
  reaped_ = true;
  if (WIFEXITED(status)) outcome_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
  // User and system time together: 0.25 s and 0.5 s give 0.75.
  outcome_.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Outcome RunToEnd(const Launch& launch, const std::string& scratch, double seconds) {
  // The child is local, so its output files are removed once Wait has copied them into the
  // outcome.
  Child child(launch, scratch);
  return child.Wait(seconds);
}

namespace {
struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = "/tmp/hourplot-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp in /tmp: " + std::string(strerror(errno)));
    // mkdtemp makes the directory 0700; a child running as another user needs 0755 to enter it.
    if (chmod(pattern.c_str(), 0755) != 0) throw std::runtime_error("chmod " + pattern);
    path = pattern;
  }
  // rmdir removes only an empty directory, so this relies on each Child having deleted its files.
  ~Scratch() { rmdir(path.c_str()); }
};
}  // namespace

const std::string& ReachableScratch() {
  // Made on the first call, shared by all later ones and removed when the test program exits.
  static const Scratch scratch;
  return scratch.path;
}

// The line "io 3 write log" yields "write log"; the number is read but not kept. Lines with
// another first word are skipped, yet they need a number as well, since the first line without one
// ends the reading.
std::vector<std::string> TracedOperations(const std::string& trace) {
  std::vector<std::string> operations;
  std::istringstream lines(trace);
  std::string io;
  long number = 0;
  std::string name;
  while (lines >> io >> number && std::getline(lines >> std::ws, name))
    if (io == "io") operations.push_back(name);
  return operations;
}

// Positions and occurrences both count from 1: in open, write, write the second write is number 3.
// Returns 0 when there are too few matches.
int OperationNumber(const std::vector<std::string>& operations, const std::string& name, int occurrence) {
  for (std::size_t i = 0; i < operations.size(); ++i)
    if (operations[i] == name && --occurrence == 0) return static_cast<int>(i + 1);
  return 0;
}
