// New content for a file, where the file system cannot make a file without a
// name: the named temporary it falls back to, and the sweep that must leave a
// live writer's file alone.
#include "pending_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_home.hpp"

namespace {

std::atomic<bool> refusing_unnamed{false};

}  // namespace

// A seam at the link: this binary's open() refuses O_TMPFILE, as a file system
// without it does, while refusing_unnamed is set. Everything else passes
// through to the system, GLib's calls included.
extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (refusing_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace glyphmark {
namespace {

using testing::entries;
using testing::read_file;
using testing::write_file;

constexpr const char* NAME = "Acme Sans_regular.ttf";

class RefusingUnnamedFiles {
 public:
  RefusingUnnamedFiles() { refusing_unnamed = true; }
  ~RefusingUnnamedFiles() { refusing_unnamed = false; }
  RefusingUnnamedFiles(const RefusingUnnamedFiles&) = delete;
  RefusingUnnamedFiles& operator=(const RefusingUnnamedFiles&) = delete;
};

class PendingFileTest : public ::testing::Test {
 protected:
  std::string dir() const { return home_.path() + "/"; }
  std::string path() const { return dir() + NAME; }

  testing::TempHome home_;
};

TEST_F(PendingFileTest, WithoutUnnamedFilesANamedOneIsWrittenAndItsLockKeepsTheSweepAway) {
  const std::string stale = std::string(".") + NAME + ".glyphmark-Stale1";
  write_file(path(), "older");
  write_file(dir() + stale, "left by a killed writer");
  RefusingUnnamedFiles refusing;

  Result<PendingFile> file = PendingFile::open(path());
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_EQ(::write(file->fd(), "newer", 5), 5);
  std::vector<std::string> named = entries(dir());
  std::erase(named, NAME);
  std::erase(named, stale);
  ASSERT_EQ(named.size(), 1u) << "no temporary name, or more than one";
  EXPECT_TRUE(named[0].starts_with(std::string(".") + NAME + ".glyphmark-")) << named[0];

  remove_stale_temporaries(dir(), [](std::string_view) { return true; });

  EXPECT_EQ(entries(dir()), (std::vector<std::string>{named[0], NAME}));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(path()), "newer");
  EXPECT_EQ(entries(dir()), std::vector<std::string>{NAME});
}

TEST_F(PendingFileTest, WithoutUnnamedFilesUncommittedContentLeavesNothing) {
  write_file(path(), "older");
  RefusingUnnamedFiles refusing;
  {
    Result<PendingFile> file = PendingFile::open(path());
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_EQ(::write(file->fd(), "newer", 5), 5);
  }
  EXPECT_EQ(read_file(path()), "older");
  EXPECT_EQ(entries(dir()), std::vector<std::string>{NAME});
}

}  // namespace
}  // namespace glyphmark
