#pragma once
// The font list's row type, which a screen reader hears named by its family.
// Naming a widget makes its accessible object; this row works its name out
// only when a screen reader first asks, so a start-up or a re-sort of the
// whole catalogue costs what plain rows do.

#include <gtk/gtk.h>

namespace glyphmark {

// A list box row, floating, that a screen reader names by the text of the
// label it holds.
GtkWidget* new_family_row();

}  // namespace glyphmark
