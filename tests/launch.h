// The one way the tests start a program: exactly the environment given,
// in a working directory of the test's choosing, as root or as an
// unprivileged user. The program is opened before the child drops its
// privileges and run with fexecve, so where the build tree lies (a 0700
// home, say) does not matter. A start that fails is reported as a test
// failure of its own, with the step, the path and errno, never as an exit
// code the product could have given.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

struct Launch {
  std::vector<std::string> command;  // a path, or a name looked up in PATH, then the arguments
  std::vector<std::string> environment;
  std::string directory;      // working directory; empty: the test's own
  bool unprivileged = false;  // as nobody, with these supplementary groups
  std::vector<gid_t> groups;
  std::vector<int> ignoredSignals;    // SIG_IGN from the start, as nohup does
  int standardOutput = -1;            // a descriptor of the test's, else a file
  bool closedStandardOutput = false;  // no descriptor 1 at all
  long fileSizeLimit = -1;            // bytes, as ulimit -f sets it; -1 for none
};

struct Outcome {
  int exitCode = -1;  // -1 unless the program exited
  int signal = 0;     // the signal that ended it
  bool timedOut = false;
  std::string launchFailure;  // why the program never ran; empty when it did
  double cpuSeconds = 0;      // user and system time of the child
  std::string out;
  std::string err;
};

std::string Describe(const Outcome& outcome);

// Long enough for any run on a loaded machine: only a hang reaches it.
constexpr double HangGuardSeconds = 300;

// A started program. Its standard output and error go to files in scratch
// unless the launch says otherwise.
class Child {
 public:
  Child(const Launch& launch, const std::string& scratch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // True once the child has stopped itself (the fault build's stop).
  bool WaitStopped(double seconds = HangGuardSeconds);
  void Signal(int number) const;
  void Continue() const;
  // True when it has ended by now; does not wait.
  bool Ended();
  Outcome Wait(double seconds = HangGuardSeconds);

 private:
  bool Poll(double seconds, int flags, int& status);
  void Record(int status, const struct rusage& usage);

  pid_t pid_ = -1;
  bool reaped_ = false;
  Outcome outcome_;
  std::string outPath_;
  std::string errPath_;
};

Outcome RunToEnd(const Launch& launch, const std::string& scratch, double seconds = HangGuardSeconds);

// A fresh directory of this test process under /tmp, mode 0755, so that an
// unprivileged child reaches what a test puts there whatever TMPDIR and the
// checkout's parents are. Removed when the process ends, if empty.
const std::string& ReachableScratch();

std::string ReadWholeFile(const std::string& path, const char* missing = "");

// The operations of a fault build's run, in order, from the "io N name"
// lines it traces on standard error.
std::vector<std::string> TracedOperations(const std::string& trace);
// The number (from 1) of the occurrence-th operation of that name; 0 if none.
int OperationNumber(const std::vector<std::string>& operations, const std::string& name, int occurrence = 1);
