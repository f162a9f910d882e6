#include "ui/widgets/fontlist.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "utils.hpp"

namespace glyphmark {

namespace {

// Unicode default lower case (full mappings, final sigma) under the root
// locale, so that the user's locale cannot change what a search matches.
std::string lower_case(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string lowered;
  unicode.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

// The family name in bold, shown literally. A NUL (which GTK cannot take)
// shows as U+FFFD, so such a family still gets its row and row i stays
// fonts[i].
Ref<GtkListBoxRow> new_row(const std::string& family) {
  std::string shown = displayable(family);
  GCharPtr escaped(g_markup_escape_text(shown.c_str(), -1));
  std::string markup = std::string("<b>") + escaped.get() + "</b>";

  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_set_margin_top(label, 3);
  gtk_widget_set_margin_start(label, 6);

  Ref<GtkListBoxRow> row = sink_ref(GTK_LIST_BOX_ROW(gtk_list_box_row_new()));
  gtk_container_add(row.as<GtkContainer>(), label);
  return row;
}

std::vector<std::string> file_variants(const Font& font) {
  std::vector<std::string> variants;
  variants.reserve(font.files.size());
  for (const auto& [variant, address] : font.files) variants.emplace_back(variant);
  return variants;
}

}  // namespace

bool FontRow::contains(std::string_view pattern) const {
  if (pattern.empty()) return true;
  return lower_case(family).find(lower_case(pattern)) != std::string::npos;
}

std::shared_ptr<FontList> FontList::create(const std::vector<Font>& items) {
  auto font_list = std::make_shared<FontList>();
  font_list->list = sink_ref(GTK_LIST_BOX(gtk_list_box_new()));
  font_list->fonts.reserve(items.size());
  font_list->container = sink_ref(GTK_SCROLLED_WINDOW(gtk_scrolled_window_new(nullptr, nullptr)));
  GtkScrolledWindow* scrolled = font_list->container.get();
  g_object_set(scrolled, "hscrollbar-policy", GTK_POLICY_NEVER, nullptr);
  gtk_scrolled_window_set_min_content_width(scrolled, 200);
  gtk_container_add(GTK_CONTAINER(scrolled), font_list->list.as<GtkWidget>());
  font_list->update(items);
  return font_list;
}

void FontList::update(const std::vector<Font>& items) {
  // A shown GtkListBox looks for each added or removed row's visible
  // neighbours, walking over every hidden row between; new rows stay hidden
  // until show_all below, so that is n squared in all. Hidden, the list skips
  // the walk; show_all shows it again before GTK next lays out or draws.
  gtk_widget_hide(list.as<GtkWidget>());
  GList* children = gtk_container_get_children(list.as<GtkContainer>());
  for (GList* child = children; child; child = child->next)
    gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
  fonts.clear();

  for (const Font& font : items) {
    Ref<GtkListBoxRow> row = new_row(font.family);
    gtk_list_box_insert(list.get(), row.as<GtkWidget>(), -1);
    fonts.push_back(FontRow{std::move(row), font.category, font.family, file_variants(font)});
  }
  gtk_widget_show_all(list.as<GtkWidget>());
}

void FontList::set_visibility(const std::vector<bool>& visible) const {
  // Each change makes a shown GtkListBox walk from the row to its nearest
  // shown neighbours, over every hidden row between. Changed in their order,
  // rows that become hidden one after another make that walk longer each
  // time, n squared in all; in the order of bit-reversed indices the hidden
  // runs grow evenly, n log n in all.
  std::size_t span = 1;
  int bits = 0;
  while (span < fonts.size()) {
    span <<= 1;
    ++bits;
  }
  for (std::size_t k = 0; k < span; ++k) {
    std::size_t index = 0;
    for (int bit = 0; bit < bits; ++bit) index |= ((k >> bit) & 1u) << (bits - 1 - bit);
    if (index < fonts.size() && index < visible.size())
      gtk_widget_set_visible(fonts[index].container.as<GtkWidget>(), visible[index]);
  }
}

const FontRow* FontList::at(std::uint64_t index) const {
  return index < fonts.size() ? &fonts[index] : nullptr;
}

}  // namespace glyphmark
