#include "environment.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace glyphmark::testing {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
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

bool WithoutHomeDirectory::possible() {
  return geteuid() == 0;
}

WithoutHomeDirectory::WithoutHomeDirectory() : euid_(geteuid()) {
  uid_t stranger = 61000;
  while (getpwuid(stranger)) ++stranger;
  switched_ = seteuid(stranger) == 0;
  EXPECT_TRUE(switched_) << "cannot take a user id without a home";
}

WithoutHomeDirectory::~WithoutHomeDirectory() {
  if (switched_) {
    EXPECT_EQ(seteuid(euid_), 0) << "cannot take the test's own identity back";
  }
}

}  // namespace glyphmark::testing
