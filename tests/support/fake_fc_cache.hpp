#pragma once
// A stand-in "fc-cache" first on PATH for the life of the object. Each run
// appends a "start" line (with its arguments) and an "end" line to a log, so a
// test can count runs and see whether two ever ran at once. A run can be held
// at a gate that the test opens, and made to end with a given status.

#include <memory>
#include <string>
#include <vector>

namespace glyphmark::testing {

class ScopedEnv;

class FakeFcCache {
 public:
  FakeFcCache();
  ~FakeFcCache();  // opens the gate
  FakeFcCache(const FakeFcCache&) = delete;
  FakeFcCache& operator=(const FakeFcCache&) = delete;

  // Runs that reach the gate after close_gate wait there, started but not
  // ended, until open_gate. A run that could not pass within a minute gives
  // up with status 2, so that a caller that stops the main loop fails
  // instead of hanging.
  void close_gate();
  void open_gate();
  // Each later run ends with this exit status.
  void set_exit_status(int status);
  // Each later run, once through the gate, also runs /usr/bin/fc-cache with
  // its own arguments (its output goes nowhere).
  void set_call_real(bool call_real);

  // Runs started so far, and runs that reached their end.
  int starts() const;
  int runs() const;
  // Whether a run ever started while another had not yet ended.
  bool overlapped() const;
  // The arguments of each run, in the order the runs started.
  std::vector<std::string> arguments() const;
  // What the latest run's standard input, output and error were (their
  // /proc links, one a line). A run lets go of them once it has started, so
  // that one held at the gate keeps no pipe of its caller's open.
  std::string streams() const;

  // The directory that holds the script, first on PATH.
  const std::string& dir() const { return dir_; }

 private:
  std::vector<std::string> log_lines() const;

  std::string dir_;
  std::unique_ptr<ScopedEnv> path_;
  int gate_ = -1;  // holds the lock the runs wait for while the gate is closed
};

}  // namespace glyphmark::testing
