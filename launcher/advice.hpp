#pragma once
// What a person can do after the program failed to start, in one sentence.

#include <string>
#include <string_view>

namespace glyphmark::launcher {

// From the program's own lines. `settings_file` is where the key goes.
std::string what_to_do(std::string_view lines, std::string_view settings_file);

}  // namespace glyphmark::launcher
