// Not written yet.
#include "fonts.hpp"

namespace glyphmark {
Result<void> FontsList::download(std::string&, std::string_view) const { return Error("not implemented"); }
Result<void> FontsList::remove(std::string&, std::string_view) const { return Error("not implemented"); }
}  // namespace glyphmark
