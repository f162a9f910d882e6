#pragma once
// The signal side of the events. App::connect_events, which wires every
// handler, is declared with the application object and defined in
// connected.cpp.

#include "catalogue/fonts.hpp"
#include "ui/main_view.hpp"

namespace glyphmark {

// Puts the sort box on `sorting` without sending Sort.
void set_sort_box(const Main& main, Sorting sorting);

}  // namespace glyphmark
