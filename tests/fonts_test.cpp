#include "catalogue/fonts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue.hpp"

namespace glyphmark {
namespace {

testing::CatalogueFamily font(std::string family, std::string category) {
  return {.family = std::move(family), .category = std::move(category)};
}

TEST(GetFamily, FindsTheFirstFamilyWithExactlyThatName) {
  const FontsList list = testing::fonts_list_of(
      {font("Abel", "sans-serif"), font("Roboto", "sans-serif"), font("Roboto", "serif"),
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
    std::vector<testing::CatalogueFamily> families;
    for (const std::string& category : c.categories) families.push_back(font("F", category));
    EXPECT_EQ(testing::fonts_list_of(families).get_categories(), c.expected);
  }
}

}  // namespace
}  // namespace glyphmark

namespace glyphmark {
namespace {

std::vector<std::pair<std::string, std::string>> entries_of(const FontFiles& files) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto [variant, address] : files) entries.emplace_back(variant, address);
  return entries;
}

TEST(FontFiles, ARepeatedNameHoldsTheLaterAddress) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  FontFiles files{{"regular", "http://h/r.ttf"}, {"700", "http://h/b.ttf"}};
  files.insert_or_assign("italic", "http://h/i.ttf");
  files.insert_or_assign("regular", "http://h/newer.ttf");
  EXPECT_EQ(entries_of(files), (Entries{{"700", "http://h/b.ttf"},
                                        {"italic", "http://h/i.ttf"},
                                        {"regular", "http://h/newer.ttf"}}));
  files.insert_or_assign("italic", "");
  files.insert_or_assign("", "http://h/unnamed.ttf");
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(files.find("italic"), "");
  EXPECT_EQ(files.find(""), "http://h/unnamed.ttf");
  EXPECT_EQ(files.find("700"), "http://h/b.ttf");
  EXPECT_TRUE(files.contains("regular"));
  EXPECT_FALSE(files.contains("Regular"));
  EXPECT_EQ(files.find("bold"), std::nullopt);
}

// The reader's way of making a family's files holds what insert_or_assign
// holds, in the same order, and starts afresh after clear.
TEST(FontFilesBuilder, HoldsWhatInsertOrAssignHolds) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  const Entries cases[] = {
      {},
      {{"regular", "http://h/r.ttf"}},
      {{"regular", "http://h/r.ttf"}, {"700", "http://h/b.ttf"}, {"regular", "http://h/new.ttf"}},
      {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"b", "4"}, {"a", ""}, {"", "5"}, {"", "6"}},
      {{"700", "x"}, {"7000", "y"}, {"700", "z"}},
  };
  FontFilesBuilder builder;
  for (const Entries& entries : cases) {
    SCOPED_TRACE(entries.size());
    builder.clear();
    FontFiles expected;
    for (const auto& [variant, address] : entries) {
      builder.variant(variant);
      builder.address(address);
      expected.insert_or_assign(variant, address);
    }
    EXPECT_EQ(entries_of(builder.build()), entries_of(expected));
  }
}

std::vector<std::string> texts_of(const TextList& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// However a list is made, it holds its texts in their order, empty ones too.
TEST(TextList, HoldsItsTextsInOrderHoweverItIsMade) {
  const std::vector<std::string> texts = {"regular", "", "700italic", "", "latin-ext"};
  TextList by_hand;
  TextListBuilder builder;
  for (const std::string& text : texts) {
    by_hand.push_back(text);
    builder.add(text);
  }
  const TextList lists[] = {by_hand, builder.build(), TextList(texts),
                            TextList{"regular", "", "700italic", "", "latin-ext"}};
  for (const TextList& list : lists) {
    EXPECT_EQ(texts_of(list), texts);
    ASSERT_EQ(list.size(), texts.size());
    EXPECT_EQ(list[2], "700italic");
    EXPECT_EQ(list, by_hand);
  }
  EXPECT_NE(by_hand, (TextList{"regular", "", "", "700italic", "latin-ext"}));
  EXPECT_NE(by_hand, (TextList{"regular", "700italic", "latin-ext"}));
  EXPECT_EQ(TextList{""}.size(), 1u);
  EXPECT_NE(TextList{""}, TextList{});
  builder.clear();
  EXPECT_TRUE(builder.build().empty());
  by_hand.clear();
  EXPECT_EQ(by_hand, TextList{});
}

TEST(FontFiles, EqualsAnotherWithTheSameFilesInAnyOrder) {
  const FontFiles files{{"regular", "http://h/r.ttf"}, {"700", "http://h/b.ttf"}};
  EXPECT_EQ(files, (FontFiles{{"700", "http://h/b.ttf"}, {"regular", "http://h/r.ttf"}}));
  EXPECT_NE(files, (FontFiles{{"700", "http://h/b.ttf"}, {"regular", "http://h/other.ttf"}}));
  EXPECT_NE(files, (FontFiles{{"700", "http://h/b.ttf"}}));
  EXPECT_NE(files, (FontFiles{{"700", "http://h/b.ttf"}, {"italic", "http://h/r.ttf"}}));
  EXPECT_TRUE(FontFiles{}.empty());
  EXPECT_EQ(FontFiles{}, FontFiles{});
}

TEST(FontFiles, IsBuiltFromAMapOrAListOfPairs) {
  const std::unordered_map<std::string, std::string> map{{"regular", "http://h/r.ttf"}};
  const std::vector<std::pair<std::string, std::string>> list{
      {"regular", "http://h/old.ttf"}, {"700", "http://h/b.ttf"}, {"regular", "http://h/r.ttf"}};
  Font font;
  font.files = map;
  EXPECT_EQ(font.files, (FontFiles{{"regular", "http://h/r.ttf"}}));
  font.files = list;
  EXPECT_EQ(font.files, (FontFiles{{"700", "http://h/b.ttf"}, {"regular", "http://h/r.ttf"}}));
}

}  // namespace
}  // namespace glyphmark
