#pragma once
// The bare list the start-up and re-sort floors build: one bold label a row,
// as the program's rows, in the left pane of a window of the program's size.
// Plain GTK, so that the floor owes nothing to the program's code.

#include <gtk/gtk.h>

#include <string>

namespace glyphmark::bench {

// A shown row holding the family's name in bold, floating.
GtkWidget* new_bare_row(const std::string& name);

// A window of the program's size, not shown, with `list` in the left pane
// and an empty right pane.
GtkWidget* new_bare_window(GtkWidget* list);

}  // namespace glyphmark::bench
