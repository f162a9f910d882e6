#include "fonts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glyphmark {
namespace {

Font font(std::string family, std::string category) {
  Font font;
  font.family = std::move(family);
  font.category = std::move(category);
  return font;
}

FontsList list_of(std::vector<Font> items) {
  FontsList list;
  list.items = std::move(items);
  return list;
}

TEST(GetFamily, FindsTheFirstFamilyWithExactlyThatName) {
  const FontsList list =
      list_of({font("Abel", "sans-serif"), font("Roboto", "sans-serif"), font("Roboto", "serif"),
               font("Caf\xc3\xa9", "display"), font("", "serif")});
  const struct {
    std::string name;
    const Font* found;
  } cases[] = {
      {"Roboto", &list.items[1]},
      {"Abel", &list.items[0]},
      {"Caf\xc3\xa9", &list.items[3]},
      {"", &list.items[4]},
      {"roboto", nullptr},
      {"ROBOTO", nullptr},
      {"Roboto ", nullptr},
      {" Roboto", nullptr},
      {"Robot", nullptr},
      {"Cafe\xcc\x81", nullptr},
      {std::string("Abel\0", 5), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.get_family(c.name), c.found);
  }
}

TEST(GetFamily, FindsNothingInAnEmptyCatalogue) {
  EXPECT_EQ(FontsList{}.get_family("Abel"), nullptr);
  EXPECT_EQ(FontsList{}.get_family(""), nullptr);
}

TEST(GetCategories, KeepsTheFirstOccurrenceOfEachInCatalogueOrder) {
  using Names = std::vector<std::string>;
  const struct {
    std::vector<std::string> categories;
    Names expected;
  } cases[] = {
      {{}, {}},
      {{"B", "A", "B", "C"}, {"B", "A", "C"}},
      {{"serif", "Serif", "SERIF", "serif"}, {"serif", "Serif", "SERIF"}},
      {{"display", "display ", "", "display", ""}, {"display", "display ", ""}},
      {{"handwriting", "monospace", "monospace", "handwriting"}, {"handwriting", "monospace"}},
  };
  for (const auto& c : cases) {
    std::vector<Font> items;
    for (const std::string& category : c.categories) items.push_back(font("F", category));
    EXPECT_EQ(list_of(std::move(items)).get_categories(), c.expected);
  }
}

}  // namespace
}  // namespace glyphmark
