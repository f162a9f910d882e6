/*
 * Builds the path of each font file and tells whether it is on disk, either with one stat per file
 * or from a directory listing read once. Every name comes from compose_file_name, so both ways
 * look for the same file that get_font_path gives. The loop over a family's files is shared too:
 * all_files_exist takes the lookup as a parameter. FontDirListing reads the directory in its
 * constructor, and InstalledFamilies adds an index from family name to Font, so a pass over many
 * names does not list again.
 */
#include "store/dirs.hpp"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

#include "base/freeable_ptr.hpp"
#include "catalogue/fonts.hpp"

namespace glyphmark {

namespace {

std::optional<std::string> user_database_home() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, so the size is only a first guess.
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  passwd entry;
  passwd* found = nullptr;
  int status;
  // ERANGE means the buffer was too small for the entry; it doubles until the entry fits.
  while ((status = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  // A user without an entry gives status 0 with a null `found`, so both are tested.
  if (status != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
  // pw_dir points into `buffer`, which ends with this function, so the text is copied out.
  return std::string(found->pw_dir);
}

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The directory that holds `path`, or "" when it names no parent of its own.
std::string parent_of(const std::string& path) {
  // Trailing slashes are skipped first: for "/a/b//", `end` is 3 (the "b"), `slash` 2 and
  // `parent_end` 1, giving "/a". For "/a" only slashes remain before the name, giving "/"; "a" and
  // "/" give "".
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  std::size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return {};
  std::size_t parent_end = path.find_last_not_of('/', slash);
  return parent_end == std::string::npos ? "/" : path.substr(0, parent_end + 1);
}

// The name may come from the catalogue; it must stay a single component in
// the font directory and must not be cut short at a NUL by the C calls. It
// always holds the "_" between family and variant, so it is never "." or "..".
void compose_file_name(std::string& name, std::string_view family, std::string_view variant,
                       std::string_view address) {
  // The last "." of the whole address counts, even before a "/": "x.org/f" gives ".org/f", which
  // the loop below turns into ".org_f".
  std::size_t dot = address.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? "" : address.substr(dot);
  name.assign(family).append("_").append(variant).append(extension);
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
}

std::string file_name(std::string_view family, std::string_view variant, std::string_view address) {
  std::string name;
  compose_file_name(name, family, variant, address);
  return name;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

template <class Exists>
bool all_files_exist(const Font& font, Exists file_exists) {
  for (const auto [variant, address] : font.files)
    if (!file_exists(font.family, variant, address)) return false;
  return true;
}

}  // namespace

Result<std::string> home_directory() {
  if (const char* home = getenv("HOME")) return std::string(home);
  if (auto home = user_database_home()) return *home;
  return Error("home directory not found");
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

Result<std::string> font_cache() {
  auto home = home_directory();
  if (!home) return std::move(home).error();
  return join_path(*home, ".local/share/fonts/");
}

// Tries the full path first and climbs only on ENOENT, so existing parents cost no extra calls.
// Each parent is shorter than its child and ends at "" or "/", which bounds the recursion.
Result<void> recursively_create(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return success();
  // Saved at once, because later calls may overwrite errno.
  int error = errno;
  if (error == ENOENT) {
    std::string parent = parent_of(path);
    if (!parent.empty()) {
      if (auto made = recursively_create(parent); !made) return made;
      if (mkdir(path.c_str(), 0777) == 0) return success();
      error = errno;
    }
  }
  // Also covers a directory made by someone else in the meantime.
  if (is_directory(path)) return success();
  // Reports the last mkdir's error rather than stat's: a regular file at `path` gives EEXIST.
  return Error::from_errno(error);
}

std::string get_font_path(std::string_view dir, std::string_view family, std::string_view variant,
                          std::string_view address) {
  return join_path(dir, file_name(family, variant, address));
}

bool font_exists(std::string_view dir, std::string_view family, std::string_view variant,
                 std::string_view address) {
  return exists(get_font_path(dir, family, variant, address));
}

bool is_installed(const Font& font, std::string_view dir) {
  return all_files_exist(font, [dir](auto family, auto variant, auto address) {
    return font_exists(dir, family, variant, address);
  });
}

bool family_installed(const FontsList& catalogue, std::string_view family, std::string_view dir) {
  const Font* font = catalogue.get_family(family);
  return font && is_installed(*font, dir);
}

std::size_t files_on_disk(const Font* font, std::string_view dir) {
  if (!font) return 0;
  std::size_t count = 0;
  for (const auto [variant, address] : font->files)
    if (font_exists(dir, font->family, variant, address)) ++count;
  return count;
}

FontDirListing::FontDirListing(std::string dir) : dir_(std::move(dir)) {
  // An empty `dir` means the working directory, matching the relative names join_path makes from
  // it.
  const FreeablePtr<DIR, closedir> stream(opendir(dir_.empty() ? "." : dir_.c_str()));
  if (!stream) {
    // Nothing can be found under a path that is missing or not a directory.
    listed_ = errno == ENOENT || errno == ENOTDIR;
    return;
  }
  // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
  // them apart.
  errno = 0;
  while (const dirent* entry = readdir(stream.get())) {
    const bool plain = entry->d_type == DT_REG || entry->d_type == DT_DIR;
    names_.emplace(entry->d_name, !plain);
  }
  // A listing cut short by an error is no proof that a name is absent.
  listed_ = errno == 0;
}

// Though const, it writes the shared name_, so calls on one object must not overlap.
bool FontDirListing::exists(std::string_view family, std::string_view variant,
                            std::string_view address) const {
  // One pass asks thousands of times; the name's buffer is reused.
  compose_file_name(name_, family, variant, address);
  if (!listed_) return glyphmark::exists(join_path(dir_, name_));
  const auto found = names_.find(name_);
  if (found == names_.end()) return false;
  const bool follow = found->second;
  // A dangling link is listed, yet stat fails on it, so it counts as absent.
  return !follow || glyphmark::exists(join_path(dir_, name_));
}

bool FontDirListing::is_installed(const Font& font) const {
  return all_files_exist(font, [this](auto family, auto variant, auto address) {
    return exists(family, variant, address);
  });
}

InstalledFamilies::InstalledFamilies(const FontsList& catalogue, std::string dir)
    : listing_(std::move(dir)) {
  first_of_name_.reserve(catalogue.items.size());
  // try_emplace keeps the first entry for a repeated name. The map holds pointers into the
  // catalogue, which must outlive this object and keep its items in place.
  for (const Font& font : catalogue.items) first_of_name_.try_emplace(font.family, &font);
}

bool InstalledFamilies::contains(std::string_view family) const {
  const auto found = first_of_name_.find(family);
  return found != first_of_name_.end() && listing_.is_installed(*found->second);
}

}  // namespace glyphmark
