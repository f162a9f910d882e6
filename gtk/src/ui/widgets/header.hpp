#pragma once
// The header bar: settings menu and preview size at the start, Install and
// Uninstall at the end.

#include <gtk/gtk.h>

#include "gtk_glue.hpp"

namespace glyphmark {

struct Header {
  Ref<GtkHeaderBar> container;
  Ref<GtkSpinButton> font_size;
  Ref<GtkButton> install;
  Ref<GtkButton> uninstall;
  Ref<GtkCheckButton> show_installed;
  Ref<GtkCheckButton> dark_preview;

  // Builds the whole bar; connects no signal.
  static Header create();
};

// Shows or hides Install and Uninstall. Callers never show both: a family is
// either installed or not. The focus, when either had it, goes to the one
// shown.
void set_buttons(const Header& header, bool install, bool uninstall);

}  // namespace glyphmark
