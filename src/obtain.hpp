#pragma once
// Fetching the catalogue from the web-font list.

#include "fonts.hpp"
#include "result.hpp"

namespace glyphmark {

// Fetches the whole catalogue in the given order from the web-font list.
Result<FontsList> obtain(Sorting sorting);

}  // namespace glyphmark
