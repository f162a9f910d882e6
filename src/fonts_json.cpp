// Not written yet.
#include "fonts_json.hpp"

namespace glyphmark {
Result<FontsList> read_fonts_list(const ByteSource&) { return Error("not implemented"); }
}  // namespace glyphmark
