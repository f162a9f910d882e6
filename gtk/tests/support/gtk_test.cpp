#include "gtk_test.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace glyphmark::testing {

void ensure_gtk() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  ASSERT_TRUE(ready) << "no display: run the window tests under xvfb-run";
}

}  // namespace glyphmark::testing
