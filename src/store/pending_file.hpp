#pragma once
// A file's new content, written beside it and put in its place only once it is
// whole, so the name holds either the old content or all of the new. While it
// is written the content has no name where the file system allows that; else
// it has a hidden temporary one, which a later sweep removes if its writer
// died.

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace glyphmark {

class PendingFile {
 public:
  // Opens new content for `path` in the same directory, with the mode a plain
  // create would give (0666 less the umask).
  static Result<PendingFile> open(const std::string& path);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  // Discards the content unless it was committed.
  ~PendingFile();

  // Open for reading too, so the content can be judged before the commit.
  int fd() const { return fd_; }
  // A name under which the content can be opened before the commit: its
  // temporary name, or its descriptor's in /proc.
  std::string readable_path() const;
  // Flushes the content to disk and puts it in the path's place.
  Result<void> commit();

 private:
  PendingFile(std::string path, std::string temp, int fd);

  std::string path_;
  std::string temp_;  // the temporary name, or empty while the content has none
  int fd_;
};

// The part of the temporary name for `path` between its leading "." and its
// ".glyphmark-XXXXXX": the file's name, cut to leave room for the rest within
// the usual name limit.
std::string temporary_base(const std::string& path);

// Deletes files in `dir` named like this program's temporary files
// (".{base}.glyphmark-XXXXXX") whose base `is_ours` accepts, unless a live writer still
// holds them. Best effort: what cannot be looked at or deleted stays.
void remove_stale_temporaries(const std::string& dir,
                              const std::function<bool(std::string_view base)>& is_ours);

}  // namespace glyphmark
