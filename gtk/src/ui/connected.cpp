// Not written yet.
#include "ui/app.hpp"

namespace glyphmark {
void App::connect_events(Sender<Event>) {}
}  // namespace glyphmark
