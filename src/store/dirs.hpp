#pragma once
// Where installed font files live and what they are called: flat, one file per
// variant, directly in ~/.local/share/fonts/.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"

namespace glyphmark {

struct Font;
struct FontsList;

// $HOME whatever its value (even empty), else the user database's home for
// the effective user. Fails with "home directory not found".
Result<std::string> home_directory();

// `dir` and `name` with exactly one "/" between them; an empty `dir` leaves
// `name` relative to the working directory.
std::string join_path(std::string_view dir, std::string_view name);

// The font directory, with its trailing "/": the home directory joined with
// ".local/share/fonts/". Neither created nor checked.
Result<std::string> font_cache();

// Creates the directory and its missing parents (mode 0777 less the umask).
// An existing directory is success; anything else is the errno error.
Result<void> recursively_create(const std::string& path);

// dir + family + "_" + variant + the address's extension (from its last "."),
// as one path component: each "/" and NUL in the composed name becomes "_".
std::string get_font_path(std::string_view dir, std::string_view family, std::string_view variant,
                          std::string_view address);

// Whether anything exists at get_font_path(...), following symbolic links.
// Any error while looking counts as absent.
bool font_exists(std::string_view dir, std::string_view family, std::string_view variant,
                 std::string_view address);

// Whether every file of the family is in `dir` (font_exists for each); a
// family without files is installed.
bool is_installed(const Font& font, std::string_view dir);

// Whether the catalogue's first family of that name has every file in `dir`;
// a family missing from the catalogue is not installed.
bool family_installed(const FontsList& catalogue, std::string_view family, std::string_view dir);

// How many of the family's files are in `dir`; none for a family missing from
// the catalogue (null).
std::size_t files_on_disk(const Font* font, std::string_view dir);

// The font directory's names, read once, for a pass that asks about many
// families: one listing, and a stat (following symbolic links, as
// font_exists does) only for names that are there and that the listing does
// not already show to be a file or a directory. The answers are those of
// font_exists at the time of the listing.
class FontDirListing {
 public:
  explicit FontDirListing(std::string dir);

  bool exists(std::string_view family, std::string_view variant, std::string_view address) const;
  bool is_installed(const Font& font) const;

 private:
  std::string dir_;
  // False when the directory could not be read although it may exist
  // (permission to search it but not to list it): then every name is looked
  // up on its own.
  bool listed_ = false;
  // Each name listed, with whether it must be followed to know if it exists
  // (a symbolic link, or a type the listing did not give).
  std::unordered_map<std::string, bool> names_;
  mutable std::string name_;
};

// Which families are installed, for one pass over many names: each name finds
// its family as get_family would (the first of that name), and the font
// directory is listed once.
class InstalledFamilies {
 public:
  InstalledFamilies(const FontsList& catalogue, std::string dir);

  // As family_installed, by the listing.
  bool contains(std::string_view family) const;

 private:
  std::unordered_map<std::string_view, const Font*> first_of_name_;
  FontDirListing listing_;
};

}  // namespace glyphmark
