// Not written yet.
#include "ui/widgets/header.hpp"

namespace glyphmark {
Header Header::create() { return {}; }
}  // namespace glyphmark
