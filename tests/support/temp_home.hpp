#pragma once
// A fresh temporary directory set as HOME for the life of the object; the
// previous HOME comes back and the directory is deleted afterwards.

#include <optional>
#include <string>
#include <vector>

#include "environment.hpp"

namespace glyphmark::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The home directory, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/.local/share/fonts/", as font_cache() gives it.
  std::string font_dir() const { return path_ + "/.local/share/fonts/"; }

 private:
  std::string path_;
  ScopedEnv home_{"HOME", path_};
};

// A new temporary directory that the caller removes (see remove_tree).
std::string make_temp_dir();
// Deletes a directory tree without following symbolic links.
void remove_tree(const std::string& path);
// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::string& path);
// Writes a file whole, creating or truncating it.
void write_file(const std::string& path, const std::string& content);
// The names in a directory, hidden ones included, sorted; none when it is
// missing.
std::vector<std::string> entries(const std::string& dir);

}  // namespace glyphmark::testing
