// Not written yet.
#include "ui/app.hpp"

namespace glyphmark {
App App::create(FontsList f, std::string d, Sender<Event> s) { return App{{}, {}, {}, std::move(f), 0, std::move(d), std::move(s)}; }
}  // namespace glyphmark
