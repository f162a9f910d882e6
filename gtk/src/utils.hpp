#pragma once
// Small helpers over GTK widgets that read what the user typed.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace glyphmark {

// The buffer's whole text, hidden text included; absent only when GTK gives
// none. An empty buffer gives "".
std::optional<std::string> get_buffer(GtkTextBuffer* buffer);

// The entry's text exactly as typed; absent when it is empty.
std::optional<std::string> get_search(GtkEntry* entry);

// The text as GTK can take it: valid UTF-8 with no NUL. Each NUL and each
// invalid sequence becomes U+FFFD, so that no part of the text goes missing.
std::string displayable(std::string_view text);

// Start and end rather than left and right, so that a right-to-left locale
// mirrors them.
void set_margins(GtkWidget* widget, int top, int end, int bottom, int start);

void set_class(GtkWidget* widget, const char* style_class);

// The name a screen reader gives the widget; nothing on the screen changes.
void set_accessible_name(GtkWidget* widget, const char* name);

// What a screen reader says the widget does, after its name.
void set_accessible_description(GtkWidget* widget, const char* description);

}  // namespace glyphmark
