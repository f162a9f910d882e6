#pragma once
// The font list's list box. GtkListBox draws by visiting every row, each
// clipped away when it lies outside the part being drawn: with tens of
// thousands of rows, every frame that redraws a selected row walked them
// all. This list box passes the draw on only to the rows inside the clip.

#include <gtk/gtk.h>

namespace glyphmark {

// A GtkListBox, floating, with no rows and no placeholder.
GtkWidget* new_family_list();

}  // namespace glyphmark
