// The start-up floor: a bare GtkListBox of the given family names, one bold
// label per row, in the left pane of a window of the program's size, built
// the way the program builds its list (each row shown before it is added,
// the list shown once), whose rows take their selected colours at once, as
// the program's do. No catalogue fetched, no header bar, no web view. Runs
// until it is killed.
//
//   bench_bare_list NAMES_FILE   (one family name a line)

#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bare_list_window.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_bare_list NAMES_FILE\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, "row { transition: none; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* list = gtk_list_box_new();
  std::ifstream names(argv[1]);
  for (std::string name; std::getline(names, name);)
    gtk_list_box_insert(GTK_LIST_BOX(list), glyphmark::bench::new_bare_row(name), -1);
  gtk_widget_show(list);
  gtk_widget_show_all(glyphmark::bench::new_bare_window(list));
  gtk_main();
  return 0;
}
