// Not written yet.
#include "fonts.hpp"

namespace glyphmark {
const Font* FontsList::get_family(std::string_view) const { return nullptr; }
std::vector<std::string> FontsList::get_categories() const { return {}; }
}  // namespace glyphmark
