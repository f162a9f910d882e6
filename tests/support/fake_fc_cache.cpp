#include "fake_fc_cache.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "environment.hpp"
#include "temp_home.hpp"

namespace glyphmark::testing {

namespace {

// Settings are files beside the script, read when a run starts, so a test can
// change them between runs. The directory name comes from mkdtemp and holds no
// quote.
std::string script(const std::string& dir) {
  return "#!/bin/sh\n"
         "dir='" +
         dir +
         "'\n"
         "echo \"start $*\" >> \"$dir/log\"\n"
         "[ -f \"$dir/sleep\" ] && sleep \"$(cat \"$dir/sleep\")\"\n"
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
  path_.reset();
  remove_tree(dir_);
}

void FakeFcCache::write_setting(const std::string& name, const std::string& value) const {
  write_file(dir_ + "/" + name, value + "\n");
}

void FakeFcCache::set_sleep(const std::string& seconds) {
  write_setting("sleep", seconds);
}

void FakeFcCache::set_exit_status(int status) {
  write_setting("status", std::to_string(status));
}

void FakeFcCache::set_call_real(bool call_real) {
  if (call_real)
    write_setting("real", "");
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

}  // namespace glyphmark::testing
