#pragma once
// Changes to the process environment for the life of an object: a variable
// set or removed, a command that PATH no longer finds, or no home directory
// to be found at all.

#include <sys/types.h>

#include <optional>
#include <string>

namespace glyphmark::testing {

// Sets an environment variable (or, given nothing, removes it) for the life of
// the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// For its lifetime PATH finds every command it found before but `hidden`: a
// directory of links to each of them takes the place of its directories.
// Whatever the desktop runs on its own (a sandbox for image loaders, say)
// is still there.
class PathWithout {
 public:
  explicit PathWithout(const std::string& hidden);
  ~PathWithout();
  PathWithout(const PathWithout&) = delete;
  PathWithout& operator=(const PathWithout&) = delete;

 private:
  std::string dir_;
  std::optional<ScopedEnv> path_;
};

// For its lifetime the process has no HOME and an identity without an entry
// in the user database, so no home directory can be found. Only root can
// take such an identity and give it back.
class WithoutHomeDirectory {
 public:
  WithoutHomeDirectory();
  ~WithoutHomeDirectory();
  WithoutHomeDirectory(const WithoutHomeDirectory&) = delete;
  WithoutHomeDirectory& operator=(const WithoutHomeDirectory&) = delete;

  static bool possible();
  // Whether the identity was taken; until it is, the user database still
  // gives the test's own home.
  bool switched() const { return switched_; }

 private:
  ScopedEnv home_{"HOME", std::nullopt};
  uid_t euid_;
  bool switched_ = false;
};

}  // namespace glyphmark::testing
