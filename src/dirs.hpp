#pragma once
// Where installed font files live and what they are called: flat, one file per
// variant, directly in ~/.local/share/fonts/.

#include <string>
#include <string_view>

#include "result.hpp"

namespace glyphmark {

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

}  // namespace glyphmark
