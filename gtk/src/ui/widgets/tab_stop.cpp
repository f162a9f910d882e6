#include "ui/widgets/tab_stop.hpp"

#include "gtk_glue.hpp"

namespace glyphmark {

namespace {

bool takes_focus(GtkListBoxRow* row) {
  GtkWidget* widget = as<GtkWidget>(row);
  return gtk_widget_get_visible(widget) && gtk_widget_is_sensitive(widget);
}

// The chosen row when it is shown, else the first row shown; nullptr when
// the list shows none.
GtkListBoxRow* landing_row(GtkListBox* list) {
  GtkListBoxRow* chosen = gtk_list_box_get_selected_row(list);
  if (chosen && takes_focus(chosen)) return chosen;
  GtkListBoxRow* row = nullptr;
  for (int index = 0; (row = gtk_list_box_get_row_at_index(list, index)); ++index)
    if (takes_focus(row)) return row;
  return nullptr;
}

// A row given the focus directly becomes the list's cursor, from which the
// arrow keys go on, but is not chosen: GTK's own way in would choose it.
gboolean focus_as_one_stop(GtkWidget* widget, GtkDirectionType direction, gpointer) noexcept {
  const bool within = gtk_container_get_focus_child(as<GtkContainer>(widget)) != nullptr;
  const bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  if (within && !tab) return FALSE;
  if (GtkListBoxRow* row = within ? nullptr : landing_row(as<GtkListBox>(widget))) {
    gtk_widget_grab_focus(as<GtkWidget>(row));
    return TRUE;
  }
  // On to the control after the list, or before it.
  g_signal_stop_emission_by_name(widget, "focus");
  return FALSE;
}

}  // namespace

void make_one_tab_stop(GtkScrolledWindow* scrolled, GtkListBox* list) {
  gtk_widget_set_can_focus(as<GtkWidget>(scrolled), FALSE);
  g_signal_connect(list, "focus", G_CALLBACK(focus_as_one_stop), nullptr);
}

}  // namespace glyphmark
