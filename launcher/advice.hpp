#pragma once
// What a person is told when the program failed to start, or stopped
// unexpectedly.

#include <string>
#include <string_view>

namespace glyphmark::launcher {

// From the program's own lines. `settings_file` is where the key goes.
std::string what_to_do(std::string_view lines, std::string_view settings_file);

// That it stopped, on which signal, its `last_lines` if it printed any, with
// how many lines before them were `left_out`, and where everything it
// printed is.
std::string crash_report(int signal, std::string_view last_lines, std::size_t left_out);

}  // namespace glyphmark::launcher
