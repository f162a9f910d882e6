// Not written yet.
#include "ui/app.hpp"

namespace glyphmark {
void App::filter_categories() {}
void App::sort(Sorting) {}
}  // namespace glyphmark
