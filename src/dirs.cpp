// Not written yet.
#include "dirs.hpp"

namespace glyphmark {
// The error returned here ends both download and remove in install.cpp before they look up a
// family.
Result<std::string> font_cache() { return Error("home directory not found"); }
Result<void> recursively_create(const std::string&) { return success(); }
std::string get_font_path(std::string_view, std::string_view, std::string_view, std::string_view) { return {}; }
bool font_exists(std::string_view, std::string_view, std::string_view, std::string_view) { return false; }
}  // namespace glyphmark
