#include "fake_fc_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "environment.hpp"
#include "temp_home.hpp"

namespace glyphmark::testing {

namespace {

// The gate is a lock on a file that the test holds while the gate is closed;
// a run takes it and lets it go at once. The status and whether to call the
// real fc-cache are files read by each run, so a test can change them between
// runs. The streams are read from the shell's own pid inside a command
// substitution, so that no redirection of the recording gets in the way. The
// directory name comes from mkdtemp and holds no quote.
std::string script(const std::string& dir) {
  return "#!/bin/sh\n"
         "dir='" +
         dir +
         "'\n"
         "echo \"start $*\" >> \"$dir/log\"\n"
         "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
         "printf '%s\\n' \"$links\" > \"$dir/streams\"\n"
         "exec < /dev/null > /dev/null 2>&1\n"
         "flock -w 60 \"$dir/gate\" true || exit 2\n"
         "[ -f \"$dir/real\" ] && /usr/bin/fc-cache \"$@\"\n"
         "status=0\n"
         "[ -f \"$dir/status\" ] && status=$(cat \"$dir/status\")\n"
         "echo end >> \"$dir/log\"\n"
         "exit \"$status\"\n";
}

}  // namespace

FakeFcCache::FakeFcCache() : dir_(make_temp_dir()) {
  std::string executable = dir_ + "/fc-cache";
  write_file(executable, script(dir_));
  EXPECT_EQ(chmod(executable.c_str(), 0755), 0);
  const char* old_path = getenv("PATH");
  path_ = std::make_unique<ScopedEnv>("PATH",
                                      old_path ? dir_ + ":" + old_path : dir_ + ":/usr/bin:/bin");
}

FakeFcCache::~FakeFcCache() {
  open_gate();
  path_.reset();
  remove_tree(dir_);
}

void FakeFcCache::close_gate() {
  if (gate_ >= 0) return;
  // Close-on-exec: a child of the test holding the lock would keep the gate
  // closed after open_gate.
  gate_ = ::open((dir_ + "/gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(gate_, 0) << "cannot create the gate: " << std::strerror(errno);
  ASSERT_EQ(flock(gate_, LOCK_EX), 0) << "cannot lock the gate: " << std::strerror(errno);
}

void FakeFcCache::open_gate() {
  if (gate_ < 0) return;
  ::close(gate_);
  gate_ = -1;
}

void FakeFcCache::set_exit_status(int status) {
  write_file(dir_ + "/status", std::to_string(status) + "\n");
}

void FakeFcCache::set_call_real(bool call_real) {
  if (call_real)
    write_file(dir_ + "/real", "");
  else
    ::unlink((dir_ + "/real").c_str());
}

std::vector<std::string> FakeFcCache::log_lines() const {
  std::vector<std::string> lines;
  std::istringstream log(read_file(dir_ + "/log").value_or(""));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

int FakeFcCache::starts() const {
  return static_cast<int>(arguments().size());
}

int FakeFcCache::runs() const {
  int ends = 0;
  for (const auto& line : log_lines()) ends += line == "end";
  return ends;
}

bool FakeFcCache::overlapped() const {
  int running = 0;
  for (const auto& line : log_lines()) {
    if (line == "end") {
      --running;
    } else if (++running > 1) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> FakeFcCache::arguments() const {
  std::vector<std::string> arguments;
  for (const auto& line : log_lines())
    if (line.starts_with("start")) arguments.push_back(line.substr(line.find(' ') + 1));
  return arguments;
}

std::string FakeFcCache::streams() const {
  return read_file(dir_ + "/streams").value_or("");
}

}  // namespace glyphmark::testing
