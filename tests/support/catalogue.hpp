#pragma once
// Test catalogues in memory, from the same family descriptions that the test
// documents are written from, for tests that do not go through the reader.

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/fonts.hpp"
#include "catalogue_doc.hpp"

namespace glyphmark::testing {

// The family as the reader gives it for its document entry.
Font font_of(const CatalogueFamily& family);

// The catalogue as the reader gives it for small_catalogue_json(families).
FontsList fonts_list_of(const std::vector<CatalogueFamily>& families);

// A font file's body as the installer takes it: a TrueType face whose last
// table is `rest`.
std::string font_file(std::string_view rest);

}  // namespace glyphmark::testing
