#include "ui/busy_cursor.hpp"

namespace glyphmark {

BusyCursor::BusyCursor(GtkWidget* window) {
  GdkWindow* shown = gtk_widget_get_window(window);
  if (!shown) return;
  window_ = add_ref(shown);
  if (GdkCursor* previous = gdk_window_get_cursor(shown)) previous_ = add_ref(previous);
  GdkDisplay* display = gdk_window_get_display(shown);
  const Ref<GdkCursor> busy = take_ref(gdk_cursor_new_for_display(display, GDK_WATCH));
  gdk_window_set_cursor(shown, busy.get());
  // The action keeps the main loop from sending it; the display server
  // shows it only once it has the request.
  gdk_display_flush(display);
}

BusyCursor::~BusyCursor() {
  if (!window_) return;
  gdk_window_set_cursor(window_.get(), previous_.get());
  gdk_display_flush(gdk_window_get_display(window_.get()));
}

}  // namespace glyphmark
