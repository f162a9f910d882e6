#pragma once
// The label of a font list row. GTK 3 lays out a widget with text again
// whenever its colour changes, and GtkListBox answers that by measuring and
// placing every row: a selection, which recolours two labels, cost a pass
// over the whole list. This label only redraws when a change of its state
// leaves what decides its size as it was.

#include <gtk/gtk.h>

namespace glyphmark {

// A GtkLabel, floating, with no text.
GtkWidget* new_family_label();

}  // namespace glyphmark
