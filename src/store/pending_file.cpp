#include "store/pending_file.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "base/freeable_ptr.hpp"

namespace glyphmark {

namespace {

// A mark nobody else puts in a name, so that the sweep takes only our files
// and never a user's ".Family_regular.ttf.backup".
constexpr std::string_view MARK = ".glyphmark-";
constexpr std::string_view SUFFIX_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t SUFFIX_LENGTH = 6;
// Room left for the leading ".", the mark and the suffix within the usual
// 255-byte name limit.
constexpr std::size_t TEMP_BASE_MAX = 255 - 1 - MARK.size() - SUFFIX_LENGTH;
// Tries for a free temporary name before giving up with EEXIST.
constexpr int NAME_TRIES = 100;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string_view name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

// The X's are for g_mkstemp or random_name.
std::string temp_pattern(const std::string& path) {
  return (path.rfind('/') == std::string::npos ? "" : directory_of(path)) + "." +
         temporary_base(path) + std::string(MARK) + std::string(SUFFIX_LENGTH, 'X');
}

std::string random_name(std::string pattern) {
  for (std::size_t i = pattern.size() - SUFFIX_LENGTH; i < pattern.size(); ++i)
    pattern[i] = SUFFIX_LETTERS[static_cast<std::size_t>(
        g_random_int_range(0, static_cast<gint32>(SUFFIX_LETTERS.size())))];
  return pattern;
}

// Gives the open, unnamed file `fd` the name `path`: 0, or the errno value
// (EEXIST when the name is taken).
int link_unnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

// The file system cannot make a file without a name there (errno after a
// failed O_TMPFILE open).
bool unnamed_unsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The base of a name of our temporary form, or nothing for any other name.
std::optional<std::string_view> temporary_base_of(std::string_view name) {
  constexpr std::size_t ADDED = 1 + MARK.size() + SUFFIX_LENGTH;
  if (name.size() <= ADDED || name.front() != '.') return std::nullopt;
  const std::string_view suffix = name.substr(name.size() - SUFFIX_LENGTH);
  if (suffix.find_first_not_of(SUFFIX_LETTERS) != std::string_view::npos) return std::nullopt;
  if (name.substr(name.size() - SUFFIX_LENGTH - MARK.size(), MARK.size()) != MARK)
    return std::nullopt;
  return name.substr(1, name.size() - ADDED);
}

// A writer holds an exclusive lock on its file from creation to its end; the
// kernel drops it when the writer dies.
bool is_abandoned(int dir_fd, const char* name) {
  struct stat named = {};
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
    return false;
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat held = {};
  const bool abandoned = ::fstat(fd, &held) == 0 && held.st_ino == named.st_ino &&
                         held.st_dev == named.st_dev && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return abandoned;
}

}  // namespace

std::string temporary_base(const std::string& path) {
  return std::string(name_of(path).substr(0, TEMP_BASE_MAX));
}

Result<PendingFile> PendingFile::open(const std::string& path) {
  // Linking an unnamed file goes through /proc; without it, use a name.
  if (::access("/proc/self/fd", X_OK) == 0) {
    const std::string dir = directory_of(path);
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      return PendingFile(path, "", fd);
    }
    if (!unnamed_unsupported(errno)) return Error::from_errno(errno);
  }
  std::string temp = temp_pattern(path);
  // Created with 0666 so that the umask gives the mode a plain create would.
  const int fd = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return Error::from_errno(errno);
  ::flock(fd, LOCK_EX);
  return PendingFile(path, std::move(temp), fd);
}

PendingFile::PendingFile(std::string path, std::string temp, int fd)
    : path_(std::move(path)), temp_(std::move(temp)), fd_(fd) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::move(other.temp_)), fd_(other.fd_) {
  other.temp_.clear();
  other.fd_ = -1;
}

PendingFile::~PendingFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

std::string PendingFile::readable_path() const {
  return temp_.empty() ? "/proc/self/fd/" + std::to_string(fd_) : temp_;
}

Result<void> PendingFile::commit() {
  if (::fsync(fd_) != 0) return Error::from_errno(errno);
  if (temp_.empty()) {
    // Where nothing has the name yet, the content takes it at once.
    int linked = link_unnamed(fd_, path_);
    if (linked == 0) return success();
    // A link cannot replace a file; a rename from a temporary name can.
    const std::string pattern = temp_pattern(path_);
    for (int tries = 0; linked == EEXIST && tries < NAME_TRIES; ++tries) {
      std::string name = random_name(pattern);
      linked = link_unnamed(fd_, name);
      if (linked == 0) temp_ = std::move(name);
    }
    if (linked != 0) return Error::from_errno(linked);
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return Error::from_errno(errno);
  temp_.clear();
  return success();
}

void remove_stale_temporaries(const std::string& dir,
                              const std::function<bool(std::string_view base)>& is_ours) {
  FreeablePtr<DIR, ::closedir> listing(::opendir(dir.c_str()));
  if (!listing) return;
  const int dir_fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::optional<std::string_view> base = temporary_base_of(entry->d_name);
    if (!base || !is_ours(*base)) continue;
    if (is_abandoned(dir_fd, entry->d_name)) ::unlinkat(dir_fd, entry->d_name, 0);
  }
}

}  // namespace glyphmark
