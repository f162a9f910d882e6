#pragma once
// A stand-in "fc-cache" first on PATH for the life of the object. Each run
// appends a "start" line (with its arguments) and an "end" line to a log, so a
// test can count runs and see whether two ever ran at once. A run can be made
// to take a while, to end with a given status, and to call the real fc-cache.

#include <memory>
#include <string>
#include <vector>

namespace glyphmark::testing {

class ScopedEnv;

class FakeFcCache {
 public:
  FakeFcCache();
  ~FakeFcCache();
  FakeFcCache(const FakeFcCache&) = delete;
  FakeFcCache& operator=(const FakeFcCache&) = delete;

  // Each later run sleeps this long before it ends ("sleep" syntax: "0.5").
  void set_sleep(const std::string& seconds);
  // Each later run ends with this exit status.
  void set_exit_status(int status);
  // Each later run also runs /usr/bin/fc-cache with its own arguments.
  void set_call_real(bool call_real);

  // Runs started so far, and runs that reached their end.
  int starts() const;
  int runs() const;
  // Whether a run ever started while another had not yet ended.
  bool overlapped() const;
  // The arguments of each run, in the order the runs started.
  std::vector<std::string> arguments() const;

  // The directory that holds the script, first on PATH.
  const std::string& dir() const { return dir_; }

 private:
  std::vector<std::string> log_lines() const;
  void write_setting(const std::string& name, const std::string& value) const;

  std::string dir_;
  std::unique_ptr<ScopedEnv> path_;
};

}  // namespace glyphmark::testing
