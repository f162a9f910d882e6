#include "catalogue.hpp"

#include "font_maker.hpp"

namespace glyphmark::testing {

Font font_of(const CatalogueFamily& family) {
  return Font{.kind = "webfonts#webfont",
              .family = family.family,
              .category = family.category,
              .variants = family.variants,
              .subsets = family.subsets,
              .version = family.version,
              .modified = family.modified,
              .files = family.files};
}

FontsList fonts_list_of(const std::vector<CatalogueFamily>& families) {
  FontsList list{.kind = "webfonts#webfontList", .items = {}};
  for (const CatalogueFamily& family : families) list.items.push_back(font_of(family));
  return list;
}

std::string font_file(std::string_view rest) {
  return font_head(font_head_size() + rest.size()) + std::string(rest);
}

}  // namespace glyphmark::testing
