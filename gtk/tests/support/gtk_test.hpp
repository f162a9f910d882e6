#pragma once
// Running real widgets in a test: GTK on the display of the environment, and
// the default main loop iterated with a time bound.

#include "main_loop.hpp"

namespace glyphmark::testing {

// Initialises GTK once for this process; fails the test when there is no
// display.
void ensure_gtk();

}  // namespace glyphmark::testing
