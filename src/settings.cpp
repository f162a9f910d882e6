// Not written yet.
#include "settings.hpp"

namespace glyphmark {
Settings load_settings() { return {}; }
const Settings& settings() { static const Settings s = load_settings(); return s; }
bool is_valid_api_key(std::string_view) { return false; }
}  // namespace glyphmark
