#pragma once
// Watches for a secret (the API key a program was started with) leaking out
// of that program: into the environment of any process it starts, while it
// runs; into its output; into any file under a directory it writes.

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glyphmark::testing {

// Every process descended from `root` (its children, theirs, ...), as /proc
// shows them at the time of the call.
std::vector<pid_t> descendants_of(pid_t root);
// The command name of a process ("?" once it has ended).
std::string command_of(pid_t pid);
// The environment a process was started with, NUL after each variable;
// nothing once it has ended.
std::optional<std::string> environment_of(pid_t pid);

class KeyWatch {
 public:
  KeyWatch(std::string key, std::string written_dir);

  // Looks at the environment of every process descended from `pid` (not at
  // `pid` itself, whose start-up environment holds the key by design).
  void look_at_descendants(pid_t pid);
  // Fails the test for every place the key was found: the descendants seen
  // so far, `output` and the files under the directory.
  void check(const std::string& output) const;

  // How many distinct descendants were looked at.
  std::size_t descendants_seen() const { return seen_.size(); }

 private:
  std::string key_;
  std::string written_dir_;
  std::set<std::string> seen_;  // "pid command" of each descendant looked at
  std::set<std::string> exposed_;
};

}  // namespace glyphmark::testing
