#include "ui/widgets/fontlist.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ui/widgets/family_label.hpp"
#include "ui/widgets/family_list.hpp"
#include "ui/widgets/family_row.hpp"
#include "ui/widgets/tab_stop.hpp"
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

  GtkWidget* label = new_family_label();
  gtk_label_set_markup(as<GtkLabel>(label), markup.c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_set_margin_top(label, 3);
  gtk_widget_set_margin_start(label, 6);

  Ref<GtkListBoxRow> row = sink_ref(as<GtkListBoxRow>(new_family_row()));
  gtk_container_add(row.as<GtkContainer>(), label);
  return row;
}

// The theme fades a row into and out of its selected colours, and GTK 3 lays
// out a whole list again whenever the colour of a label in it changes: every
// frame of the fade made a selection measure and place every row, ten times
// over. This list's rows take their colours at once, so that a selection
// lays it out once.
constexpr const char* LIST_STYLE = "list.families > row { transition: none; }";
constexpr const char* STYLE_KEY = "glyphmark-families-style";

void style_as_families(GtkWidget* list) {
  GdkScreen* screen = gtk_widget_get_screen(list);
  // One provider for every list on the screen, which keeps it.
  if (!g_object_get_data(G_OBJECT(screen), STYLE_KEY)) {
    Ref<GtkCssProvider> provider = take_ref(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), LIST_STYLE, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, provider.as<GtkStyleProvider>(),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(screen), STYLE_KEY, g_object_ref(provider.get()),
                           g_object_unref);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(list), "families");
}

std::vector<std::string> file_variants(const Font& font) {
  std::vector<std::string> variants;
  variants.reserve(font.files.size());
  for (const auto [variant, address] : font.files) variants.emplace_back(variant);
  return variants;
}

}  // namespace

std::string search_key(std::string_view pattern) {
  return lower_case(pattern);
}

bool FontRow::contains(std::string_view pattern) const {
  return contains_key(search_key(pattern));
}

bool FontRow::contains_key(std::string_view key) const {
  if (key.empty()) return true;
  return lower_case(family).find(key) != std::string::npos;
}

std::shared_ptr<FontList> FontList::create(const std::vector<Font>& items) {
  auto font_list = std::make_shared<FontList>();
  font_list->list = sink_ref(as<GtkListBox>(new_family_list()));
  style_as_families(font_list->list.as<GtkWidget>());
  set_accessible_name(font_list->list.as<GtkWidget>(), "Families");
  font_list->fonts.reserve(items.size());
  font_list->container = sink_ref(as<GtkScrolledWindow>(gtk_scrolled_window_new(nullptr, nullptr)));
  GtkScrolledWindow* scrolled = font_list->container.get();
  g_object_set(scrolled, "hscrollbar-policy", GTK_POLICY_NEVER, nullptr);
  gtk_scrolled_window_set_min_content_width(scrolled, 200);
  gtk_container_add(as<GtkContainer>(scrolled), font_list->list.as<GtkWidget>());
  make_one_tab_stop(scrolled, font_list->list.get());
  font_list->update(items);
  return font_list;
}

void FontList::update(const std::vector<Font>& items) {
  // Each row is shown before it is added. GTK's style nodes look for a shown
  // sibling after and before a node whose visibility changes, walking over
  // hidden ones, so showing rows once they are all in place costs n squared;
  // a row shown while it has no siblings walks nothing. A list in a realized
  // window would realize, map and restyle each row as it arrives: out of the
  // window the list is built as at start-up and goes back in one piece;
  // `list` holds it meanwhile.
  GtkWidget* widget = list.as<GtkWidget>();
  GtkContainer* parent = as<GtkContainer>(gtk_widget_get_parent(widget));
  const bool in_window = parent && gtk_widget_get_realized(widget);
  if (in_window) gtk_container_remove(parent, widget);
  // From the last row back: GtkListBox looks for the next shown row after
  // each one it loses, which behind a filter that hid most rows would walk
  // to the end every time.
  GList* children = gtk_container_get_children(list.as<GtkContainer>());
  for (GList* child = g_list_last(children); child; child = child->prev)
    gtk_widget_destroy(as<GtkWidget>(child->data));
  g_list_free(children);
  fonts.clear();

  for (const Font& font : items) {
    Ref<GtkListBoxRow> row = new_row(font.family);
    gtk_widget_show_all(row.as<GtkWidget>());
    gtk_list_box_insert(list.get(), row.as<GtkWidget>(), -1);
    fonts.push_back(FontRow{std::move(row), font.category, font.family, file_variants(font)});
  }
  gtk_widget_show(widget);
  if (in_window) gtk_container_add(parent, widget);
}

namespace {

// Each change makes a shown GtkListBox walk from the row to the nearest shown
// rows before and after it, over every hidden row between. In row order that
// walk stays short while the hidden runs do, and costs nothing for rows that
// do not change; this is roughly what it comes to. `after` may be longer
// than `before`; its rows past that are not looked at.
std::size_t walk_in_row_order(const std::vector<bool>& before, const std::vector<bool>& after) {
  const std::size_t count = before.size();
  std::vector<std::size_t> next_shown(count + 1, count);
  for (std::size_t i = count; i-- > 0;) next_shown[i] = before[i] ? i : next_shown[i + 1];
  std::size_t walk = 0;
  std::size_t last_shown = 0;  // one past the last shown row so far, in the new state
  for (std::size_t i = 0; i < count; ++i) {
    if (before[i] != after[i]) walk += (i + 1 - last_shown) + 2 * (next_shown[i + 1] - i);
    if (after[i]) last_shown = i + 1;
  }
  return walk;
}

// Whether every row that changes becomes shown.
bool only_shows(const std::vector<bool>& before, const std::vector<bool>& after) {
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] && !after[i]) return false;
  return true;
}

// The steps from each row back to the nearest shown row before it, in the
// new state: what GtkListBox walks for every row when it is shown again.
std::size_t walk_back_to_shown(const std::vector<bool>& after) {
  std::size_t walk = 0;
  std::size_t last_shown = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    walk += i + 1 - last_shown;
    if (after[i]) last_shown = i + 1;
  }
  return walk;
}

// Runs `change` with the list hidden, so that GtkListBox does not look for
// the neighbours of each row that changes; the focus, when it was in the
// list, goes back where it was.
template <class Change>
void out_of_sight(GtkWidget* list, const Change& change) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(list);
  GtkWidget* focus =
      GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(as<GtkWindow>(toplevel)) : nullptr;
  if (focus && !gtk_widget_is_ancestor(focus, list)) focus = nullptr;
  if (!gtk_widget_get_visible(list)) {
    change();
    return;
  }
  gtk_widget_hide(list);
  change();
  gtk_widget_show(list);
  if (focus) gtk_widget_grab_focus(focus);
}

// 0, n/2, n/4, 3n/4, ...: every index below the next power of two once.
std::size_t bit_reversed(std::size_t k, int bits) {
  std::size_t index = 0;
  for (int bit = 0; bit < bits; ++bit) index |= ((k >> bit) & 1u) << (bits - 1 - bit);
  return index;
}

}  // namespace

void FontList::set_visibility(const std::vector<bool>& visible) const {
  const std::size_t count = std::min(fonts.size(), visible.size());
  auto set = [&](std::size_t i) {
    gtk_widget_set_visible(fonts[i].container.as<GtkWidget>(), visible[i]);
  };
  std::vector<bool> before(count);
  for (std::size_t i = 0; i < count; ++i)
    before[i] = gtk_widget_get_visible(fonts[i].container.as<GtkWidget>()) != FALSE;
  if (walk_in_row_order(before, visible) <= 8 * count) {
    for (std::size_t i = 0; i < count; ++i) set(i);
    return;
  }
  // Rows that become hidden one after another (a search that nothing
  // matches) would make the walk longer each time, n squared in all. In
  // bit-reversed order the hidden runs grow evenly: n log n.
  std::size_t span = 1;
  int bits = 0;
  while (span < count) {
    span <<= 1;
    ++bits;
  }
  auto set_all = [&] {
    for (std::size_t k = 0; k < span; ++k)
      if (const std::size_t i = bit_reversed(k, bits); i < count) set(i);
  };
  // A hidden GtkListBox looks for no neighbours of the rows that change,
  // which halves a pass that shows every row again. A pass that hides rows
  // was far slower so (every row of 19,510 hidden: 3.2 s against 0.1 s), so
  // only one that shows rows, to a list left with short hidden runs, is
  // taken out of sight.
  if (only_shows(before, visible) && walk_back_to_shown(visible) <= 8 * count)
    out_of_sight(list.as<GtkWidget>(), set_all);
  else
    set_all();
}

const FontRow* FontList::at(std::uint64_t index) const {
  return index < fonts.size() ? &fonts[index] : nullptr;
}

}  // namespace glyphmark
