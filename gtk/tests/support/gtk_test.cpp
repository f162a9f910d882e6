#include "gtk_test.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <string>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace glyphmark::testing {

namespace {

// GTK says nothing when it cannot open its display, so the test says what
// it can find out.
std::string why_no_display() {
  const char* name = getenv("DISPLAY");
  if (!name || !*name) return "no display: DISPLAY is not set; run the window tests under xvfb-run";
  const std::string failed = std::string("GTK could not open the display ") + name + ": ";
  Display* again = XOpenDisplay(name);
  if (!again) return failed + "no X server there takes clients";
  XCloseDisplay(again);
  return failed + "the X server dropped the connection, and took the next one. Xvfb drops " +
         "clients that connect while it resets after its last client left: start it with " +
         "-noreset, as scripts/test does";
}

}  // namespace

void ensure_gtk() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  ASSERT_TRUE(ready) << why_no_display();
}

}  // namespace glyphmark::testing
