#pragma once
// The family list as one stop of Tab and Shift+Tab. GTK 3's list box takes
// Tab for Down, and every row it passes becomes the chosen family; a person
// at the keyboard would have to walk the whole catalogue to leave it.

#include <gtk/gtk.h>

namespace glyphmark {

// From any row Tab and Shift+Tab leave the list; coming in they land on the
// chosen row, or on the first row shown when that one is hidden or none is
// chosen, without choosing it. With no row shown the focus passes the list
// by: the scrolled window around it never takes the focus itself. The arrow
// keys, Home, End and the page keys move within the list as GTK's do.
void make_one_tab_stop(GtkScrolledWindow* scrolled, GtkListBox* list);

}  // namespace glyphmark
