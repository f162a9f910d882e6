/*
 * Reads GTK widgets back into plain C++ values that a test can compare, freeing the lists and
 * strings GTK allocates on the way.
 */
#include "widget_tree.hpp"

#include "base/glib_glue.hpp"

namespace glyphmark::testing {

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  // The list is the caller's to free but the widgets in it are not, so only its links are released
  // below.
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  std::vector<GtkWidget*> children;
  for (GList* item = list; item; item = item->next) children.push_back(GTK_WIDGET(item->data));
  g_list_free(list);
  return children;
}

Margins margins_of(GtkWidget* widget) {
  return {gtk_widget_get_margin_top(widget), gtk_widget_get_margin_end(widget),
          gtk_widget_get_margin_bottom(widget), gtk_widget_get_margin_start(widget)};
}

std::vector<std::string> combo_entries(GtkComboBox* combo) {
  GtkTreeModel* model = gtk_combo_box_get_model(combo);
  int column = gtk_combo_box_get_entry_text_column(combo);
  std::vector<std::string> entries;
  GtkTreeIter iter;
  for (bool more = gtk_tree_model_get_iter_first(model, &iter); more;
       more = gtk_tree_model_iter_next(model, &iter)) {
    gchar* text = nullptr;
    // Hands out a newly allocated copy of the string, which GCharPtr frees once the entry is
    // stored. The column has to hold strings, because the value is written through a gchar
    // pointer.
    gtk_tree_model_get(model, &iter, column, &text, -1);
    entries.emplace_back(GCharPtr(text).get());
  }
  return entries;
}

std::string type_of(GtkWidget* widget) {
  return G_OBJECT_TYPE_NAME(widget);
}

}  // namespace glyphmark::testing
