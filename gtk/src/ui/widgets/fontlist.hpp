#pragma once
// The font list: one bold row per family, in catalogue order, and the search
// rule on family names.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/fonts.hpp"
#include "gtk_glue.hpp"

namespace glyphmark {

struct FontRow {
  Ref<GtkListBoxRow> container;
  std::string category;
  std::string family;
  std::vector<std::string> variants;  // the keys of the family's files

  // Whether the lower-cased pattern occurs as one run in the lower-cased
  // family name (Unicode default lower case, independent of the locale).
  bool contains(std::string_view pattern) const;
  // The same with the pattern already lower-cased by search_key, for a pass
  // over many rows.
  bool contains_key(std::string_view key) const;
};

// The pattern lower-cased as contains() does it.
std::string search_key(std::string_view pattern);

struct FontList {
  Ref<GtkListBox> list;
  Ref<GtkScrolledWindow> container;
  std::vector<FontRow> fonts;  // fonts[i].container is row i of list

  // A filled and shown list.
  static std::shared_ptr<FontList> create(const std::vector<Font>& items);

  // Replaces every row by one row per family, in order, all shown, none
  // selected.
  void update(const std::vector<Font>& items);

  // Shows row i exactly when visible[i] is true, for every row.
  void set_visibility(const std::vector<bool>& visible) const;

  // The row at `index`, or nullptr when the index is past the end.
  const FontRow* at(std::uint64_t index) const;
};

}  // namespace glyphmark
