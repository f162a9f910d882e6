#pragma once
// The GTK types that Ref::as casts to, each with its GType, so that the cast
// is checked.

#include <gtk/gtk.h>

#include "glib_glue.hpp"

namespace glyphmark {

template <>
struct GTypeOf<GtkWidget> : GTypeFrom<gtk_widget_get_type> {};
template <>
struct GTypeOf<GtkContainer> : GTypeFrom<gtk_container_get_type> {};
template <>
struct GTypeOf<GtkComboBox> : GTypeFrom<gtk_combo_box_get_type> {};
template <>
struct GTypeOf<GtkEntry> : GTypeFrom<gtk_entry_get_type> {};
template <>
struct GTypeOf<GtkToggleButton> : GTypeFrom<gtk_toggle_button_get_type> {};

}  // namespace glyphmark
