#include "bare_list_window.hpp"

namespace glyphmark::bench {

GtkWidget* new_bare_row(const std::string& name) {
  GtkWidget* label = gtk_label_new(nullptr);
  gchar* escaped = g_markup_escape_text(name.c_str(), -1);
  const std::string markup = std::string("<b>") + escaped + "</b>";
  g_free(escaped);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_set_margin_top(label, 3);
  gtk_widget_set_margin_start(label, 6);
  GtkWidget* row = gtk_list_box_row_new();
  gtk_container_add(GTK_CONTAINER(row), label);
  gtk_widget_show_all(row);
  return row;
}

GtkWidget* new_bare_window(GtkWidget* list) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scrolled), 200);
  gtk_container_add(GTK_CONTAINER(scrolled), list);
  GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_paned_pack1(GTK_PANED(paned), scrolled, FALSE, FALSE);
  gtk_paned_pack2(GTK_PANED(paned), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), TRUE, TRUE);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), paned);
  return window;
}

}  // namespace glyphmark::bench
