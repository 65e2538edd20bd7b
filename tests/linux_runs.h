// Whole runs of the Linux host for its tests: the usual board, a chosen
// today, the board's user (nobody) and what it plants, strace in front of
// a run, and last night's and tonight's bulletins to compare with.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/board.h"
#include "tests/launch.h"

extern const std::string Finished;  // the outcome line of a good run, and its empty lines
// All a good run of the usual board prints.
std::string GoodRun();

// A run of binary in the board's root, on the usual board, at TestToday.
Launch Program(const Board& board, std::vector<std::string> extraEnvironment = {}, const char* binary = HOURPLOT_BINARY,
               std::vector<std::string> arguments = {"bull1"});
Outcome RunToEnd(const Launch& launch);

// The same run with strace in front, injecting or tracing as expression
// says, its record in output. A sanitizer build's leak check cannot work
// under ptrace, so it is off there.
Launch UnderStrace(Launch launch, const std::string& expression, const std::string& output = "/dev/null");

// The lines of an strace record for that call that hold every part.
long CountCalls(const std::string& record, const std::string& call, const std::vector<std::string>& parts = {});
// Waits, as long as the child runs, until strace's record holds count
// failed calls of that name with that error; false when it ended first.
bool WaitForFailedCalls(Child& child, const std::string& record, const std::string& call, const std::string& error,
                        int count);

// The fault build's operations in a good run, to stop a run at a known step.
std::vector<std::string> TraceOperations(const Board& board, std::vector<std::string> arguments = {"bull1"});
std::string StopAt(int operation);

bool IsRoot();
// result must be 0 (a system call's success), else the test stops there.
void Must(int result, const std::string& what);
bool EndsWith(const std::string& text, const std::string& tail);
// "Runtime error NNN at LOCATION.", as the run's last line.
std::string Report(const std::string& number, const std::string& location);
std::string ReadLink(const std::string& path);

// ---- The board's user.

Launch AsNobody(Launch launch, std::vector<gid_t> groups = {});
// The usual board's directories and files given to nobody, its root 0755.
void GiveBoardToNobody(const Board& board);
// Tonight's board given to nobody, with root's 0700 directory "secret" beside.
void MakeBoardOfNobody(Board& board);
// A symbolic link of nobody's at name (relative to the board).
void LinkOfNobody(const Board& board, const std::string& target, const std::string& name);

// ---- Bulletins.

struct Bulletins {
  std::string plain;
  std::string color;
};
const Bulletins& LastNight();
const Bulletins& Tonight();
// A board with last night's bulletins in place and tonight's log.
void MakeNight(Board& board);
void PutBackLastNight(const Board& board);
// FILES holds the two bulletins and nothing else; each is last night's or
// tonight's, and a new colour bulletin has a new plain one.
void ExpectWholePair(const Board& board, const Bulletins& last, const Bulletins& next);

// Two boards whose qx.cnf name one bulletin directory, each with a log of
// its own (and so bulletins of its own).
struct SharedDirectory {
  Board board;
  SharedDirectory();
  Launch Run(const char* home, const char* binary = HOURPLOT_BINARY, std::vector<std::string> extra = {}) const;
};
