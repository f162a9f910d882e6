/*
 * Answers questions about the catalogue by walking its items in order, with no index kept.
 */
#include "catalogue/fonts.hpp"

#include <unordered_set>

namespace glyphmark {

const Font* FontsList::get_family(std::string_view family) const {
  for (const Font& font : items) {
    if (font.family == family) return &font;
  }
  return nullptr;
}

std::vector<std::string> FontsList::get_categories() const {
  // Views suffice: they refer to strings held in `items`, which stay unchanged during the call.
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> categories;
  for (const Font& font : items) {
    if (seen.insert(font.category).second) categories.push_back(font.category);
  }
  return categories;
}

}  // namespace glyphmark
