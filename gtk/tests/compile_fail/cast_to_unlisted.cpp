// GtkFrame is a GTK type that gtk_glue.hpp does not list, so no cast to it
// may compile.
#include "gtk_glue.hpp"

GtkFrame* frame_of(const glyphmark::Ref<GtkWidget>& widget) {
  return widget.as<GtkFrame>();
}
