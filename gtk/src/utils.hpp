#pragma once
// Small helpers over GTK widgets that read what the user typed.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace glyphmark {

// The buffer's whole text, hidden text included; absent only when GTK gives
// none. An empty buffer gives "".
std::optional<std::string> get_buffer(GtkTextBuffer* buffer);

// The entry's text exactly as typed; absent when it is empty.
std::optional<std::string> get_search(GtkEntry* entry);

// Adds a style class to the widget's style context.
void set_class(GtkWidget* widget, const char* style_class);

}  // namespace glyphmark
