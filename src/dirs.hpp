#pragma once
// Where installed font files live and what they are called: flat, one file per
// variant, directly in ~/.local/share/fonts/.

#include <string>
#include <string_view>

#include "result.hpp"

namespace glyphmark {

// The font directory, with its trailing "/": $HOME (whatever its value, even
// empty) or else the user database's home, joined with ".local/share/fonts/".
// Neither created nor checked. Fails with "home directory not found".
Result<std::string> font_cache();

// Creates the directory and its missing parents (mode 0777 less the umask).
// An existing directory is success; anything else is the errno error.
Result<void> recursively_create(const std::string& path);

// dir + family + "_" + variant + the address's extension (from its last "."),
// as one path component: each "/" and NUL in the composed name becomes "_".
std::string get_font_path(std::string_view dir, std::string_view family,
                          std::string_view variant, std::string_view address);

// Whether anything exists at get_font_path(...), following symbolic links.
// Any error while looking counts as absent.
bool font_exists(std::string_view dir, std::string_view family, std::string_view variant,
                 std::string_view address);

}  // namespace glyphmark
