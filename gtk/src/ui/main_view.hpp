#pragma once
// Everything below the header bar: the choosers, the search entry and the
// font list on the left; the sample-text editor above the preview on the right.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/fonts.hpp"
#include "gtk_glue.hpp"
#include "ui/widgets/fontlist.hpp"

namespace glyphmark {

inline constexpr const char* SAMPLE_TEXT =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
    "incididunt ut labore et dolore magna aliqua.";

struct Main {
  Ref<GtkPaned> container;
  Ref<GtkComboBoxText> categories;
  Ref<GtkComboBoxText> sort_by;
  std::shared_ptr<FontList> fonts;
  Ref<WebKitWebContext> context;
  Ref<WebKitWebView> view;
  Ref<GtkTextView> sample_view;
  Ref<GtkTextBuffer> sample_buffer;
  Ref<GtkSearchEntry> search;

  // Builds the view; the sample text arrives from a one-shot idle on the
  // default main context. Connects no signal but the preview's own: Tab
  // leaves it, and it draws a focus ring.
  static Main create(const std::vector<Font>& items, const std::vector<std::string>& categories);
};

}  // namespace glyphmark
