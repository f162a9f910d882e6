// New content for a file, where the file system cannot make a file without a
// name: the named temporary it falls back to, and the sweep that must leave a
// live writer's file alone.
#include "store/pending_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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

// This process's open files that lie in `dir`: the target as the kernel names
// it ("DIR#123 (deleted)" for a file that never had a name) and the size.
std::vector<std::pair<std::string, off_t>> open_files_in(const std::string& dir) {
  std::vector<std::pair<std::string, off_t>> files;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
    struct stat info = {};
    if (!unreadable && target.starts_with(dir) && stat(fd.path().c_str(), &info) == 0)
      files.emplace_back(target, info.st_size);
  }
  return files;
}

TEST_F(PendingFileTest, ContentBeingWrittenHasNoNameInTheDirectory) {
  const std::string body(200000, 'b');
  write_file(dir() + "Acme Sans_italic.ttf", "older face");

  Result<PendingFile> file = PendingFile::open(path());
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_EQ(::write(file->fd(), body.data(), body.size()), static_cast<ssize_t>(body.size()));

  EXPECT_EQ(entries(dir()), std::vector<std::string>{"Acme Sans_italic.ttf"});
  const auto files = open_files_in(dir());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].first.ends_with(" (deleted)")) << files[0].first;
  EXPECT_EQ(files[0].second, static_cast<off_t>(body.size()));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_file(path()), body);
  EXPECT_EQ(entries(dir()), (std::vector<std::string>{"Acme Sans_italic.ttf", NAME}));
}

TEST_F(PendingFileTest, NewFilesGetTheModeOfAPlainCreateInBothForms) {
  for (bool refusing : {false, true}) {
    for (mode_t mask : {022u, 077u, 002u}) {
      SCOPED_TRACE(std::string(refusing ? "named" : "unnamed") + " form, mask " +
                   std::to_string(mask));
      std::optional<RefusingUnnamedFiles> refusal;
      if (refusing) refusal.emplace();
      const mode_t old_mask = umask(mask);
      Result<PendingFile> file = PendingFile::open(path());
      umask(old_mask);
      ASSERT_TRUE(file) << file.error().message();
      ASSERT_TRUE(file->commit());
      struct stat info = {};
      ASSERT_EQ(stat(path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
      unlink(path().c_str());
    }
  }
}

// fontconfig judges the content by a name before it takes the final one.
TEST_F(PendingFileTest, UncommittedContentCanBeOpenedByItsReadablePathInBothForms) {
  for (bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "named form" : "unnamed form");
    std::optional<RefusingUnnamedFiles> refusal;
    if (refusing) refusal.emplace();
    Result<PendingFile> file = PendingFile::open(path());
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_EQ(::write(file->fd(), "pending", 7), 7);

    EXPECT_EQ(read_file(file->readable_path()), "pending");
    EXPECT_EQ(read_file(path()), std::nullopt);
  }
}

TEST_F(PendingFileTest, ANameAtTheLengthLimitIsReplacedInBothForms) {
  // A temporary name made by simply adding to this one would not fit.
  const std::string longest = dir() + std::string(251, 'L') + ".ttf";
  for (bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "named form" : "unnamed form");
    std::optional<RefusingUnnamedFiles> refusal;
    if (refusing) refusal.emplace();
    write_file(longest, "older");
    Result<PendingFile> file = PendingFile::open(longest);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_EQ(::write(file->fd(), "newer", 5), 5);
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(read_file(longest), "newer");
    EXPECT_EQ(entries(dir()), std::vector<std::string>{std::string(251, 'L') + ".ttf"});
  }
}

}  // namespace
}  // namespace glyphmark
