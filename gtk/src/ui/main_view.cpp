// Not written yet.
#include "ui/main_view.hpp"

namespace glyphmark {
Main Main::create(const std::vector<Font>&, const std::vector<std::string>&) { return {}; }
}  // namespace glyphmark
