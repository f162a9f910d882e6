// Not written yet.
#include "ui/app.hpp"

namespace glyphmark {
void App::select_row(std::uint64_t) {}
void App::update_preview() {}
}  // namespace glyphmark
