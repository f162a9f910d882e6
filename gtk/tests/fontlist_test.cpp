#include "ui/widgets/fontlist.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue.hpp"
#include "gtk_test.hpp"
#include "widget_tree.hpp"

namespace glyphmark {
namespace {

using namespace std::string_literals;
using testing::children_of;

Font family(std::string name, std::string category = "serif",
            std::vector<std::pair<std::string, std::string>> files = {}) {
  return testing::font_of(
      testing::catalogue_family(std::move(name), std::move(category), std::move(files)));
}

GtkLabel* row_label(GtkListBoxRow* row) {
  auto children = children_of(GTK_WIDGET(row));
  return children.size() == 1 && GTK_IS_LABEL(children[0]) ? GTK_LABEL(children[0]) : nullptr;
}

// "F0", "F1", …: a list of any length whose rows are told apart by name.
std::vector<Font> numbered_families(std::size_t count) {
  std::vector<Font> items;
  for (std::size_t i = 0; i < count; ++i) items.push_back(family("F" + std::to_string(i)));
  return items;
}

class FontListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk()); }

  // Every row of the list box is fonts[i], shows its family and is visible.
  static void expect_rows_match(const FontList& fonts, std::span<const std::string_view> shown) {
    auto rows = children_of(fonts.list.as<GtkWidget>());
    ASSERT_EQ(rows.size(), shown.size());
    ASSERT_EQ(fonts.fonts.size(), shown.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i));
      GtkListBoxRow* row = GTK_LIST_BOX_ROW(rows[i]);
      EXPECT_EQ(row, fonts.fonts[i].container.get());
      EXPECT_EQ(gtk_list_box_row_get_index(row), static_cast<int>(i));
      EXPECT_TRUE(gtk_widget_get_visible(rows[i]));
      GtkLabel* label = row_label(row);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(gtk_label_get_text(label), shown[i]);
    }
    EXPECT_EQ(gtk_list_box_get_selected_row(fonts.list.get()), nullptr);
  }
  // Names written in place: views, not a vector of strings made and freed at
  // the call, which g++ 16 takes for freeing what is not on the heap.
  static void expect_rows_match(const FontList& fonts,
                                std::initializer_list<std::string_view> shown) {
    expect_rows_match(fonts, std::span(shown.begin(), shown.size()));
  }
};

TEST_F(FontListTest, ScrolledWindowHoldsTheListWithoutHorizontalScrolling) {
  auto fonts = FontList::create({});
  GtkScrolledWindow* scrolled = fonts->container.get();
  // A list box cannot scroll itself, so GTK puts it into a viewport.
  GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scrolled));
  ASSERT_TRUE(GTK_IS_VIEWPORT(viewport));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(viewport)), fonts->list.as<GtkWidget>());
  GtkPolicyType horizontal, vertical;
  gtk_scrolled_window_get_policy(scrolled, &horizontal, &vertical);
  EXPECT_EQ(horizontal, GTK_POLICY_NEVER);
  EXPECT_EQ(vertical, GTK_POLICY_AUTOMATIC);
  EXPECT_EQ(gtk_scrolled_window_get_min_content_width(scrolled), 200);
  EXPECT_TRUE(children_of(fonts->list.as<GtkWidget>()).empty());
  EXPECT_TRUE(fonts->fonts.empty());
}

TEST_F(FontListTest, EachRowIsTheFamilyInBoldInCatalogueOrder) {
  auto fonts = FontList::create({family("Roboto", "sans-serif", {{"regular", "a"}, {"700", "b"}}),
                                 family("Lobster", "display"), family("Inconsolata", "monospace")});
  expect_rows_match(*fonts, {"Roboto", "Lobster", "Inconsolata"});

  const FontRow& roboto = fonts->fonts[0];
  EXPECT_EQ(roboto.category, "sans-serif");
  EXPECT_EQ(roboto.family, "Roboto");
  EXPECT_EQ(std::set<std::string>(roboto.variants.begin(), roboto.variants.end()),
            (std::set<std::string>{"regular", "700"}));
  EXPECT_TRUE(fonts->fonts[1].variants.empty());

  GtkLabel* label = row_label(roboto.container.get());
  EXPECT_STREQ(gtk_label_get_label(label), "<b>Roboto</b>");
  EXPECT_TRUE(gtk_label_get_use_markup(label));
  EXPECT_EQ(gtk_widget_get_halign(GTK_WIDGET(label)), GTK_ALIGN_START);
  EXPECT_EQ(testing::margins_of(GTK_WIDGET(label)), (testing::Margins{3, 0, 0, 6}));
}

TEST_F(FontListTest, NamesWithMarkupCharactersOrNulShowLiterally) {
  auto fonts = FontList::create({family("Fish & Chips"), family("A<b>B"), family("Quote's \"Q\""),
                                 family("Nul\0Byte"s), family("Last")});
  expect_rows_match(*fonts, {"Fish & Chips", "A<b>B", "Quote's \"Q\"", "Nul\uFFFDByte", "Last"});
  EXPECT_EQ(fonts->fonts[3].family, "Nul\0Byte"s);
}

// Counts the accessible objects made for rows while it lives, by wrapping
// the initializer of their class (which exists once a row has been made).
class RowAccessiblesMade {
 public:
  RowAccessiblesMade()
      : class_(static_cast<AtkObjectClass*>(
            g_type_class_ref(g_type_from_name("GlyphmarkFamilyRowAccessible")))) {
    made_ = 0;
    initialize_ = class_->initialize;
    class_->initialize = count;
  }
  ~RowAccessiblesMade() {
    class_->initialize = initialize_;
    g_type_class_unref(class_);
  }
  RowAccessiblesMade(const RowAccessiblesMade&) = delete;
  RowAccessiblesMade& operator=(const RowAccessiblesMade&) = delete;

  int made() const { return made_; }

 private:
  // GTK's initializer takes no data of ours.
  static inline int made_ = 0;
  static inline void (*initialize_)(AtkObject*, gpointer) = nullptr;
  static void count(AtkObject* accessible, gpointer data) noexcept {
    ++made_;
    initialize_(accessible, data);
  }

  AtkObjectClass* class_;
};

// A screen reader hears the list as "Families" and each row as the family it
// shows, worked out when it asks: until then no accessible object is made
// for a row, at start-up or at a re-sort, so a list of any length costs no
// more for it.
TEST_F(FontListTest, AScreenReaderHearsTheListAsFamiliesAndEachRowAsItsFamily) {
  FontList::create({family("First")});
  const RowAccessiblesMade accessibles;
  auto fonts = FontList::create(numbered_families(50));
  fonts->update({family("Fish & Chips"), family("A<b>B"), family("Nul\0Byte"s)});
  EXPECT_EQ(accessibles.made(), 0);

  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(fonts->list.as<GtkWidget>())),
               "Families");
  const char* heard[] = {"Fish & Chips", "A<b>B", "Nul\uFFFDByte"};
  for (std::size_t i = 0; i < std::size(heard); ++i) {
    SCOPED_TRACE(heard[i]);
    AtkObject* row = gtk_widget_get_accessible(fonts->fonts[i].container.as<GtkWidget>());
    EXPECT_STREQ(atk_object_get_name(row), heard[i]);
    EXPECT_EQ(atk_object_get_role(row), ATK_ROLE_LIST_ITEM);
  }
  EXPECT_GT(accessibles.made(), 0) << "the count of accessibles made is broken";
}

TEST_F(FontListTest, UpdateReplacesEveryRowShowsAllAndSelectsNone) {
  auto fonts = FontList::create({family("Old One"), family("Old Two"), family("Old Three")});
  GtkListBoxRow* old_row = fonts->fonts[1].container.get();
  g_object_add_weak_pointer(G_OBJECT(old_row), reinterpret_cast<gpointer*>(&old_row));
  gtk_list_box_select_row(fonts->list.get(), fonts->fonts[1].container.get());
  gtk_widget_hide(fonts->fonts[0].container.as<GtkWidget>());
  gtk_widget_hide(fonts->fonts[2].container.as<GtkWidget>());

  fonts->update({family("New B"), family("New A")});
  expect_rows_match(*fonts, {"New B", "New A"});
  EXPECT_EQ(old_row, nullptr) << "an old row outlived the update";
  if (old_row)
    g_object_remove_weak_pointer(G_OBJECT(old_row), reinterpret_cast<gpointer*>(&old_row));

  fonts->update({});
  expect_rows_match(*fonts, {});
}

struct MatchCase {
  const char* why;
  const char* family;
  const char* pattern;
  bool matches;
};

const MatchCase kMatchCases[] = {
    {"empty pattern matches all", "Open Sans", "", true},
    {"pattern in lower case", "Open Sans", "open", true},
    {"pattern in capitals", "open sans", "OPEN SANS", true},
    {"run across a space", "Open Sans", "pen s", true},
    {"pattern is not trimmed", "Open Sans", "Sans ", false},
    {"a space is a search", "Open Sans", " ", true},
    {"spaces only, none in the name", "OpenSans", "   ", false},
    {"first word of three", "Noto Sans Mono", "noto", true},
    {"last word of three", "Noto Sans Mono", "MONO", true},
    {"first and last word of three", "Noto Sans Mono", "Noto Mono", false},
    {"text only in the category", "Roboto", "serif", false},
    {"final sigma in the pattern", "οδος", "ΟΔΟΣ", true},
    {"final sigma in the name", "ΟΔΟΣ", "οδος", true},
    {"final sigma is not medial", "ΟΔΟΣ", "οδοσ", false},
    {"capital I with dot above, full mapping", "İstok", "i\u0307stok", true},
    {"capital I with dot above, no Turkish rule", "İstok", "istok", false},
    {"capital I, no Turkish dotless i", "Istok", "ıstok", false},
    {"lower case, not case folding", "Straße", "STRASSE", false},
    {"letters with diaeresis", "Ärger", "ÄRGER", true},
};

class FontRowContainsTest : public ::testing::Test {
 protected:
  static bool contains(const MatchCase& c) {
    FontRow row{{}, "serif", c.family, {"regular"}};
    return row.contains(c.pattern);
  }

  static void expect_all_cases() {
    for (const MatchCase& c : kMatchCases) {
      SCOPED_TRACE(c.why);
      EXPECT_EQ(contains(c), c.matches);
    }
  }
};

TEST_F(FontRowContainsTest, MatchesLowerCasedPatternAsOneRunOfTheFamily) {
  expect_all_cases();
}

TEST_F(FontRowContainsTest, TurkishLocaleDoesNotChangeMatches) {
  // The process locale where it is installed, and ICU's default in any case.
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  ASSERT_STREQ(icu::Locale::getDefault().getLanguage(), "tr");
  expect_all_cases();
}

TEST_F(FontListTest, SetVisibilityReachesEveryRowWhateverTheirNumber) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  for (std::size_t count : {0u, 1u, 2u, 5u, 8u, 9u, 100u}) {
    SCOPED_TRACE(std::to_string(count) + " rows");
    const std::vector<Font> items = numbered_families(count);
    auto fonts = FontList::create(items);
    gtk_container_add(GTK_CONTAINER(window), fonts->container.as<GtkWidget>());
    gtk_widget_show_all(window);

    for (const auto& pattern : {std::vector<bool>(count, false), std::vector<bool>(count, true)}) {
      std::vector<bool> visible = pattern;
      for (std::size_t i = 0; i < count; i += 3) visible[i] = !visible[i];
      fonts->set_visibility(visible);
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(gtk_widget_get_visible(fonts->fonts[i].container.as<GtkWidget>()) != FALSE,
                  visible[i])
            << "row " << i;
    }
    // Rebuilding leaves the list itself shown, with every row in it.
    fonts->update(items);
    EXPECT_TRUE(gtk_widget_get_visible(fonts->list.as<GtkWidget>()));
    expect_rows_match(*fonts, [&] {
      std::vector<std::string_view> names;
      for (const Font& font : items) names.push_back(font.family);
      return names;
    }());
    gtk_container_remove(GTK_CONTAINER(window), fonts->container.as<GtkWidget>());
  }
  gtk_widget_destroy(window);
}

// Hiding every row of a long shown list, or showing every row again, is the
// case where setting rows one after another in row order would cost n
// squared; the list takes another order for it, which must still reach every
// row, whether the count is a power of two or not.
TEST_F(FontListTest, HidingOrShowingEveryRowOfALongListReachesEachRow) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  for (std::size_t count : {1000u, 1024u, 1025u}) {
    SCOPED_TRACE(std::to_string(count) + " rows");
    const std::vector<Font> items = numbered_families(count);
    auto fonts = FontList::create(items);
    gtk_container_add(GTK_CONTAINER(window), fonts->container.as<GtkWidget>());
    gtk_widget_show_all(window);

    std::vector<bool> last_only(count, false);
    last_only.back() = true;
    for (const auto& visible : {std::vector<bool>(count, false), std::vector<bool>(count, true),
                                last_only, std::vector<bool>(count, true)}) {
      fonts->set_visibility(visible);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < count; ++i)
        wrong += (gtk_widget_get_visible(fonts->fonts[i].container.as<GtkWidget>()) != FALSE) !=
                 visible[i];
      EXPECT_EQ(wrong, 0u);
    }
    gtk_container_remove(GTK_CONTAINER(window), fonts->container.as<GtkWidget>());
  }
  gtk_widget_destroy(window);
}

TEST_F(FontListTest, PassesOverTheRowsLeaveFocusAndSelectionAlone) {
  const std::vector<Font> items = numbered_families(40);
  auto fonts = FontList::create(items);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(box), entry);
  gtk_box_pack_start(GTK_BOX(box), fonts->container.as<GtkWidget>(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);
  gtk_list_box_select_row(fonts->list.get(), fonts->fonts[5].container.get());

  // Every row but the selected one hidden, then all shown again.
  std::vector<bool> only_selected(items.size(), false);
  only_selected[5] = true;
  for (const auto& visible : {only_selected, std::vector<bool>(items.size(), true)}) {
    fonts->set_visibility(visible);
    EXPECT_EQ(gtk_list_box_get_selected_row(fonts->list.get()), fonts->fonts[5].container.get());
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), entry);
  }

  fonts->update(items);
  EXPECT_EQ(gtk_list_box_get_selected_row(fonts->list.get()), nullptr);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), entry);
  EXPECT_TRUE(gtk_widget_get_mapped(fonts->list.as<GtkWidget>()));
  gtk_widget_destroy(window);
}

// Showing every row again after a search hid them is done with the list out
// of sight for a moment; a row that had the focus keeps it, still chosen.
TEST_F(FontListTest, ShowingEveryRowAgainLeavesTheFocusedRowFocusedAndChosen) {
  const std::vector<Font> items = numbered_families(1000);
  auto fonts = FontList::create(items);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), fonts->container.as<GtkWidget>());
  gtk_widget_show_all(window);
  GtkWidget* row = fonts->fonts[500].container.as<GtkWidget>();
  gtk_widget_grab_focus(row);
  gtk_list_box_select_row(fonts->list.get(), fonts->fonts[500].container.get());

  std::vector<bool> only_chosen(items.size(), false);
  only_chosen[500] = true;
  for (const auto& visible : {only_chosen, std::vector<bool>(items.size(), true)}) {
    fonts->set_visibility(visible);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), row);
    EXPECT_EQ(gtk_list_box_get_selected_row(fonts->list.get()), fonts->fonts[500].container.get());
    EXPECT_TRUE(gtk_widget_get_mapped(fonts->list.as<GtkWidget>()));
  }
  std::size_t shown = 0;
  for (const FontRow& font : fonts->fonts)
    shown += gtk_widget_get_visible(font.container.as<GtkWidget>()) != FALSE;
  EXPECT_EQ(shown, items.size());
  gtk_widget_destroy(window);
}

void count_paint(GdkFrameClock*, gpointer count) noexcept {
  ++*static_cast<int*>(count);
}

void count_layout(GtkWidget*, GdkRectangle*, gpointer count) noexcept {
  ++*static_cast<int*>(count);
}

// The theme fades a row into its selected colours, and GTK lays the whole
// list out again for every change of a label's colour: at tens of thousands
// of rows that was what a selection cost. The rows take their colours at
// once, and their labels only redraw for them.
TEST_F(FontListTest, ASelectionDrawsTheListWithoutLayingItOut) {
  auto fonts = FontList::create(numbered_families(8));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), fonts->container.as<GtkWidget>());
  gtk_widget_show_all(window);
  int paints = 0;
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(count_paint),
                   &paints);
  ASSERT_TRUE(testing::run_until([&] { return paints > 0; }));
  int layouts = 0;
  g_signal_connect(fonts->list.get(), "size-allocate", G_CALLBACK(count_layout), &layouts);

  const int painted = paints;
  gtk_list_box_select_row(fonts->list.get(), fonts->fonts[3].container.get());
  // A layout comes before the paint of the same frame.
  ASSERT_TRUE(testing::run_until([&] { return paints > painted; }));

  EXPECT_EQ(layouts, 0);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace glyphmark
