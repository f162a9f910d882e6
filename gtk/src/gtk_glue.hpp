#pragma once
// The one way to cast a toolkit object in this program is as<U>: `ref.as<U>()`
// on a Ref, `as<U>(pointer)` on a bare pointer (a widget just made, a list
// element); GTK's cast macros are not used. Each type it may cast to is listed
// here with its GType, so the cast is checked at run time, and a cast to a
// type not listed does not compile.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/glib_glue.hpp"

namespace glyphmark {

template <>
struct GTypeOf<GtkWidget> : GTypeFrom<gtk_widget_get_type> {};
template <>
struct GTypeOf<GtkContainer> : GTypeFrom<gtk_container_get_type> {};
template <>
struct GTypeOf<GtkBin> : GTypeFrom<gtk_bin_get_type> {};
template <>
struct GTypeOf<GtkBox> : GTypeFrom<gtk_box_get_type> {};
template <>
struct GTypeOf<GtkPaned> : GTypeFrom<gtk_paned_get_type> {};
template <>
struct GTypeOf<GtkWindow> : GTypeFrom<gtk_window_get_type> {};
template <>
struct GTypeOf<GtkHeaderBar> : GTypeFrom<gtk_header_bar_get_type> {};
template <>
struct GTypeOf<GtkScrolledWindow> : GTypeFrom<gtk_scrolled_window_get_type> {};
template <>
struct GTypeOf<GtkListBox> : GTypeFrom<gtk_list_box_get_type> {};
template <>
struct GTypeOf<GtkListBoxRow> : GTypeFrom<gtk_list_box_row_get_type> {};
template <>
struct GTypeOf<GtkLabel> : GTypeFrom<gtk_label_get_type> {};
template <>
struct GTypeOf<GtkButton> : GTypeFrom<gtk_button_get_type> {};
template <>
struct GTypeOf<GtkToggleButton> : GTypeFrom<gtk_toggle_button_get_type> {};
template <>
struct GTypeOf<GtkCheckButton> : GTypeFrom<gtk_check_button_get_type> {};
template <>
struct GTypeOf<GtkMenuButton> : GTypeFrom<gtk_menu_button_get_type> {};
template <>
struct GTypeOf<GtkSpinButton> : GTypeFrom<gtk_spin_button_get_type> {};
template <>
struct GTypeOf<GtkComboBox> : GTypeFrom<gtk_combo_box_get_type> {};
template <>
struct GTypeOf<GtkComboBoxText> : GTypeFrom<gtk_combo_box_text_get_type> {};
template <>
struct GTypeOf<GtkEntry> : GTypeFrom<gtk_entry_get_type> {};
template <>
struct GTypeOf<GtkSearchEntry> : GTypeFrom<gtk_search_entry_get_type> {};
template <>
struct GTypeOf<GtkTextView> : GTypeFrom<gtk_text_view_get_type> {};
template <>
struct GTypeOf<GtkTextBuffer> : GTypeFrom<gtk_text_buffer_get_type> {};
template <>
struct GTypeOf<GtkStyleProvider> : GTypeFrom<gtk_style_provider_get_type> {};
template <>
struct GTypeOf<GtkAccessible> : GTypeFrom<gtk_accessible_get_type> {};
template <>
struct GTypeOf<WebKitWebView> : GTypeFrom<webkit_web_view_get_type> {};

}  // namespace glyphmark
