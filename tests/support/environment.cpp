/*
 * Each object makes its change in the constructor and puts the old state back in the destructor,
 * so objects that touch the same variable must end in reverse order. PathWithout and
 * WithoutHomeDirectory both change their variable through a ScopedEnv they own, the latter before
 * it switches the effective user id.
 */
#include "environment.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "temp_home.hpp"

namespace glyphmark::testing {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // Copied, because the setenv or unsetenv below may invalidate what getenv returned.
  if (const char* old = getenv(name)) old_ = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

PathWithout::PathWithout(const std::string& hidden) : dir_(make_temp_dir()) {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator(dir, unreadable)) {
      const std::filesystem::path name = entry.path().filename();
      std::error_code taken;  // by a directory earlier on PATH
      if (name != hidden)
        std::filesystem::create_symlink(entry.path(), std::filesystem::path(dir_) / name, taken);
    }
  }
  path_.emplace("PATH", dir_);
}

PathWithout::~PathWithout() {
  // Before the links go, so that PATH does not name a removed directory.
  path_.reset();
  remove_tree(dir_);
}

bool WithoutHomeDirectory::possible() {
  return geteuid() == 0;
}

WithoutHomeDirectory::WithoutHomeDirectory() : euid_(geteuid()) {
  uid_t stranger = 61000;
  while (getpwuid(stranger)) ++stranger;
  // Root's saved id stays, which lets the destructor switch back.
  switched_ = seteuid(stranger) == 0;
  EXPECT_TRUE(switched_) << "cannot take a user id without a home";
}

WithoutHomeDirectory::~WithoutHomeDirectory() {
  if (switched_) {
    EXPECT_EQ(seteuid(euid_), 0) << "cannot take the test's own identity back";
  }
}

}  // namespace glyphmark::testing
