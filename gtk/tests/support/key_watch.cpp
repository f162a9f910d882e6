/*
 * Finds out whether a key has leaked from a running program, by reading /proc and the files it
 * wrote. Each look at the descendants walks the process tree afresh and adds what it finds to sets
 * kept between looks. The final check turns those findings into test failures, then searches the
 * output and the directory, so the looks have to come before it, while the processes still exist.
 */
#include "key_watch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "temp_home.hpp"

namespace glyphmark::testing {

namespace {

constexpr const char* KEY_VARIABLE = "GLYPHMARK_API_KEY=";

// Every process's parent, from /proc/N/stat ("N (command) S PPID ...").
std::multimap<pid_t, pid_t> children_by_parent() {
  std::multimap<pid_t, pid_t> children;
  std::error_code unreadable;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", unreadable)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path().string() + "/stat").value_or("");
    // Searched from the end, since a command may itself contain brackets. In "42 (sh) S 7" the
    // last bracket is at 6 and the parent's id at 10, hence the 4. A process that ended since the
    // listing gives an empty text and is skipped.
    const std::size_t end_of_command = stat.rfind(')');
    if (end_of_command == std::string::npos || end_of_command + 4 >= stat.size()) continue;
    const pid_t parent = std::atoi(stat.c_str() + end_of_command + 4);
    children.emplace(parent, static_cast<pid_t>(std::atoi(name.c_str())));
  }
  return children;
}

std::string executable_of(pid_t pid) {
  std::error_code gone;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone).string();
}

}  // namespace

std::vector<pid_t> descendants_of(pid_t root) {
  const std::multimap<pid_t, pid_t> children = children_by_parent();
  std::vector<pid_t> found;
  // Processes whose children are still to be looked up; the root starts here but is not put in the
  // result. With 11 and 12 under 10, and 13 under 11, a call for 10 finds 11 and 12, then 13.
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    for (auto [child, end] = children.equal_range(parent); child != end; ++child) {
      pending.push_back(child->second);
      found.push_back(child->second);
    }
  }
  return found;
}

std::string command_of(pid_t pid) {
  std::string command = read_file("/proc/" + std::to_string(pid) + "/comm").value_or("?");
  while (!command.empty() && command.back() == '\n') command.pop_back();
  return command;
}

std::optional<std::string> environment_of(pid_t pid) {
  return read_file("/proc/" + std::to_string(pid) + "/environ");
}

KeyWatch::KeyWatch(std::string key, std::string written_dir)
    : key_(std::move(key)), written_dir_(std::move(written_dir)) {}

void KeyWatch::look_at_descendants(pid_t pid) {
  // A child forked but not yet running its own program still shows the
  // parent's start-up environment.
  const std::string own_executable = executable_of(pid);
  for (const pid_t child : descendants_of(pid)) {
    if (executable_of(child) == own_executable) continue;
    const std::string who = std::to_string(child) + " " + command_of(child);
    const auto environment = environment_of(child);
    if (!environment) continue;  // ended meanwhile
    seen_.insert(who);
    // Either is a leak: the key's value under any variable name, or the variable itself with any
    // value.
    if (environment->find(key_) != std::string::npos ||
        environment->find(KEY_VARIABLE) != std::string::npos)
      exposed_.insert("the environment of process " + who);
  }
}

void KeyWatch::check(const std::string& output) const {
  for (const std::string& place : exposed_) ADD_FAILURE() << "the API key is in " << place;
  if (output.find(key_) != std::string::npos)
    ADD_FAILURE() << "the API key is in the program's output:\n" << output;
  std::error_code unreadable;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(written_dir_, unreadable)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    // The key may be in a file's name as well as its contents; a file that cannot be read is
    // judged by its path alone.
    if (path.find(key_) != std::string::npos ||
        read_file(path).value_or("").find(key_) != std::string::npos)
      ADD_FAILURE() << "the API key is in the file " << path;
  }
}

}  // namespace glyphmark::testing
