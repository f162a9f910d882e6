/*
 * Thin helpers between GTK widgets and standard strings: text is copied out of the widget, so what
 * a caller holds stays good when the widget changes. No state is kept between calls.
 */
#include "utils.hpp"

#include "base/glib_glue.hpp"

namespace glyphmark {

std::optional<std::string> get_buffer(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_start_iter(buffer, &start);
  gtk_text_buffer_get_end_iter(buffer, &end);
  // GTK allocates this text, and GCharPtr frees it once the copy below is made.
  GCharPtr text(gtk_text_buffer_get_text(buffer, &start, &end, TRUE));
  if (!text) return std::nullopt;
  return std::string(text.get());
}

std::optional<std::string> get_search(GtkEntry* entry) {
  std::string text = gtk_entry_get_text(entry);
  if (text.empty()) return std::nullopt;
  return text;
}

std::string displayable(std::string_view text) {
  // An empty view may hold a null pointer, which g_utf8_make_valid does not accept.
  if (text.empty()) return {};
  // The length goes along because a view need not end in NUL.
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return std::string(valid.get());
}

void set_margins(GtkWidget* widget, int top, int end, int bottom, int start) {
  gtk_widget_set_margin_top(widget, top);
  gtk_widget_set_margin_end(widget, end);
  gtk_widget_set_margin_bottom(widget, bottom);
  gtk_widget_set_margin_start(widget, start);
}

void set_class(GtkWidget* widget, const char* style_class) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), style_class);
}

void set_accessible_name(GtkWidget* widget, const char* name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

void set_accessible_description(GtkWidget* widget, const char* description) {
  atk_object_set_description(gtk_widget_get_accessible(widget), description);
}

}  // namespace glyphmark
