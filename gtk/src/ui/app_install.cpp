// Not written yet.
#include "ui/app.hpp"

namespace glyphmark {
void App::install() {}
void App::uninstall() {}
}  // namespace glyphmark
