#pragma once
// The window's busy cursor for the length of an action that blocks it.

#include <gtk/gtk.h>

#include "gtk_glue.hpp"

namespace glyphmark {

// Shows the "watch" cursor over the window at once; puts the cursor it had
// back when it goes.
class BusyCursor {
 public:
  explicit BusyCursor(GtkWidget* window);
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  Ref<GdkWindow> window_;  // none while the window is not realized
  Ref<GdkCursor> previous_;
};

}  // namespace glyphmark
