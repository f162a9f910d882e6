// Not written yet.
#include "fonts.hpp"

namespace glyphmark {
Result<FontsList> obtain(Sorting) { return Error("not implemented"); }
}  // namespace glyphmark
