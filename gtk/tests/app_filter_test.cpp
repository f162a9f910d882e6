// Filtering the font list by category, search and installed state, and
// re-fetching the catalogue in another order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"

namespace glyphmark::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The order counts: the tests select rows and build new catalogues by index, so 0 is Demo Serif
// and 2 is Mono Line. "serif" and "Serif" differ only in case and must stay two categories, and
// Blank has no files at all.
const std::vector<Family> CATALOGUE = {
    {"Demo Serif", "serif", {"regular", "700"}},
    {"Demo Sans", "sans-serif", {"regular"}},
    {"Mono Line", "monospace", {"regular", "italic"}},
    {"Serifa", "Serif", {"regular"}},
    {"Blank", "display", {}},
};

// One setting of the three filters and the rows it should leave, in row order.
struct FilterCase {
  const char* name;
  const char* category;
  std::optional<std::string> search;
  bool show_installed;
  std::vector<std::string> visible;
};

class FilterTest : public AppTest {};

TEST_F(FilterTest, ShowsTheRowsThatPassCategorySearchAndInstalledTests) {
  // A fatal assertion inside a helper returns from that helper alone; this wrapper ends the test
  // too, before it works on an app that never started.
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  // Demo Serif is wholly on disk, Mono Line only in part; Blank has no files.
  put_on_disk("Demo Serif");
  // One of its two variants, so the family does not count as installed and must stay in view when
  // installed ones are hidden.
  put_on_disk("Mono Line", "regular");

  // The search is taken literally: one space matches the three names that hold a space, and two
  // spaces match none, so nothing is trimmed or collapsed. "monospace" finds nothing because
  // family names alone are searched. With installed families hidden, Blank goes as well as Demo
  // Serif: a family with no files has none missing and counts as installed.
  const std::vector<FilterCase> cases = {
      {"everything",
       "All",
       std::nullopt,
       true,
       {"Demo Serif", "Demo Sans", "Mono Line", "Serifa", "Blank"}},
      {"category whole and with case", "serif", std::nullopt, true, {"Demo Serif"}},
      {"category in capitals", "Serif", std::nullopt, true, {"Serifa"}},
      {"search in capitals", "All", "DEMO", true, {"Demo Serif", "Demo Sans"}},
      {"search of one space", "All", " ", true, {"Demo Serif", "Demo Sans", "Mono Line"}},
      {"search of two spaces", "All", "  ", true, {}},
      {"search only in a category", "All", "monospace", true, {}},
      {"category and search", "sans-serif", "demo", true, {"Demo Sans"}},
      {"installed hidden", "All", std::nullopt, false, {"Demo Sans", "Mono Line", "Serifa"}},
      {"installed hidden in a category", "serif", std::nullopt, false, {}},
  };
  // All cases run on one app, so each sets all three filters; one left out would carry over from
  // the case before.
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    choose_category(c.category);
    // No search and an empty entry are the same thing to the widget.
    set_search(c.search.value_or(""));
    set_show_installed(c.show_installed);
    app().filter_categories();
    // Matches the whole list in order, so an extra row fails the case just as a missing one does.
    EXPECT_THAT(visible_families(), ElementsAreArray(c.visible));
  }
}

TEST_F(FilterTest, HidingInstalledFamiliesHidesTheSelectedOneButKeepsItsButtons) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  app().select_row(0);
  ASSERT_TRUE(uninstall_visible());

  // Row 0 is about to be hidden, but the title and buttons follow the current family and not
  // whether its row can be seen.
  set_show_installed(false);
  app().filter_categories();

  EXPECT_THAT(visible_families(), ElementsAre("Demo Sans", "Mono Line", "Serifa"));
  EXPECT_EQ(title(), "Demo Serif");
  EXPECT_FALSE(install_visible());
  EXPECT_TRUE(uninstall_visible());
}

TEST_F(FilterTest, WithNoActiveCategoryLeavesTheRowsAsTheyAre) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  set_search("Mono");
  app().filter_categories();

  // -1 leaves the box with no active entry, so there is no category to test the rows against.
  gtk_combo_box_set_active(app().main.categories.as<GtkComboBox>(), -1);
  set_search("");
  app().filter_categories();

  // Had the second pass run with its empty search, all five rows would be back; the one row shows
  // that it left them alone.
  EXPECT_THAT(visible_families(), ElementsAre("Mono Line"));
}

TEST_F(FilterTest, ACategoryThatGtkCannotTakeAsTextStillChoosesItsFamilies) {
  // The length 8 counts the NUL (3 + 1 + 4); without it the string would end after "odd" and the
  // test would check an ordinary category.
  ASSERT_NO_FATAL_FAILURE(start({{"Odd One", std::string("odd\0kind", 8), {"regular"}},
                                 {"Demo Sans", "sans-serif", {"regular"}}}));
  // Entry 0 is "All", so 1 is the first family's category. It is chosen by index because GTK's
  // text for the entry cannot hold the NUL.
  gtk_combo_box_set_active(app().main.categories.as<GtkComboBox>(), 1);
  app().filter_categories();

  EXPECT_THAT(visible_families(), ElementsAre("Odd One"));
}

class SortTest : public AppTest {};

TEST_F(SortTest, FetchesTheChosenOrderAndRebuildsTheRowsInIt) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  // Each catalogue differs from the one shown before it, in length or in families, so rows left
  // over from the last fetch cannot pass.
  const struct {
    Sorting sorting;
    const char* query;
    std::vector<Family> catalogue;
  } orders[] = {
      {Sorting::Alpha, "sort=alpha&key=", {CATALOGUE[4], CATALOGUE[1], CATALOGUE[0]}},
      {Sorting::Date, "sort=date&key=", {CATALOGUE[3], CATALOGUE[2]}},
      {Sorting::Popularity, "sort=popularity&key=", {CATALOGUE[1], CATALOGUE[3]}},
      {Sorting::Trending, "sort=trending&key=", CATALOGUE},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.query);
    // The answer must be in place before the sort, which fetches and rebuilds before it returns;
    // the checks below run no main loop.
    serve_catalogue(order.sorting, order.catalogue);
    app().sort(order.sorting);

    // The newest request is the one this sort made.
    EXPECT_THAT(catalogue_requests().back(), HasSubstr(order.query));
    std::vector<std::string> families;
    for (const Family& family : order.catalogue) families.push_back(family.family);
    EXPECT_THAT(row_families(), ElementsAreArray(families));
    // Rows and archive are matched by index, so both must take the new order. The size is asserted
    // first because the loop would otherwise read past the end of a shorter archive.
    ASSERT_EQ(app().fonts_archive.items.size(), families.size());
    for (std::size_t i = 0; i < families.size(); ++i)
      EXPECT_EQ(app().fonts_archive.items[i].family, families[i]);
  }
}

TEST_F(SortTest, KeepsFiltersCategoriesTitleAndButtons) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  app().select_row(0);
  set_search("demo");
  set_show_installed(false);
  app().filter_categories();
  // The new order brings a category that the start-up catalogue lacks.
  serve_catalogue(Sorting::Alpha, {{"Demo Sans", "sans-serif", {"regular"}},
                                   {"Demo Serif", "serif", {"regular", "700"}},
                                   {"Demo Script", "handwriting", {"regular"}},
                                   {"Mono Line", "monospace", {"regular"}}});

  app().sort(Sorting::Alpha);

  EXPECT_THAT(row_families(), ElementsAre("Demo Sans", "Demo Serif", "Demo Script", "Mono Line"));
  // Demo Serif is on disk and so hidden, and Mono Line fails the search for "demo". Demo Script
  // passes although the category box has no entry for it, since "All" is chosen.
  EXPECT_THAT(visible_families(), ElementsAre("Demo Sans", "Demo Script"));
  // Still the start-up categories in order of first appearance; "handwriting" is not added.
  EXPECT_THAT(category_entries(),
              ElementsAre("All", "serif", "sans-serif", "monospace", "Serif", "display"));
  EXPECT_EQ(title(), "Demo Serif");
  EXPECT_FALSE(install_visible());
  EXPECT_TRUE(uninstall_visible());
}

TEST_F(SortTest, TheCurrentIndexFollowsItsFamilyToItsNewRow) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  app().select_row(2);  // Mono Line
  // Mono Line moves from row 2 to row 1 and Demo Serif takes row 2, so an index left at 2 would
  // install Demo Serif.
  serve_catalogue(Sorting::Alpha, {CATALOGUE[4], CATALOGUE[2], CATALOGUE[0]});

  app().sort(Sorting::Alpha);
  EXPECT_EQ(app().current, 1u);

  // Install acts on the family whose name the title shows, not on whichever
  // family took its old place.
  stderr_lines([&] { app().install(); });
  EXPECT_EQ(read_file(font_path("Mono Line", "italic")), font_body("Mono Line", "italic"));
  EXPECT_FALSE(read_file(font_path("Demo Serif", "regular")));
}

TEST_F(SortTest, WhenTheCurrentFamilyIsGoneNoButtonActsOnAnother) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  app().select_row(2);  // Mono Line
  ASSERT_TRUE(install_visible());
  // Mono Line is gone and Serifa now stands in its old row 2, the family a stale index would act
  // on.
  serve_catalogue(Sorting::Date, {CATALOGUE[0], CATALOGUE[1], CATALOGUE[3]});

  app().sort(Sorting::Date);
  EXPECT_FALSE(install_visible());
  EXPECT_FALSE(uninstall_visible());

  // Called directly, as hiding the button does not by itself stop the action. It must write no
  // line and ask for no refresh.
  const std::vector<std::string> lines = stderr_lines([&] { app().install(); });
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_EQ(take_refresh_requests(), 0);
}

TEST_F(SortTest, AFailedFetchReportsAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Sans");
  app().select_row(1);
  set_search("demo");
  app().filter_categories();
  // Valid JSON that holds no font list, so the failure is reported as one of deserializing, not by
  // the status 403.
  serve_catalogue_body(Sorting::Date, R"({"error": {"code": 403}})", 403);

  const std::vector<std::string> lines = stderr_lines([&] { app().sort(Sorting::Date); });

  EXPECT_THAT(lines,
              ElementsAre("failed to get font archive: failed to deserialize JSON response"));
  EXPECT_THAT(row_families(),
              ElementsAre("Demo Serif", "Demo Sans", "Mono Line", "Serifa", "Blank"));
  EXPECT_EQ(app().fonts_archive.items.size(), CATALOGUE.size());
  // The old rows keep their filter state too: the search for "demo" still holds.
  EXPECT_THAT(visible_families(), ElementsAre("Demo Serif", "Demo Sans"));
  EXPECT_EQ(app().current, 1u);
  EXPECT_EQ(title(), "Demo Sans");
  EXPECT_FALSE(install_visible());
  EXPECT_TRUE(uninstall_visible());
}

// The sort box as the user moves it: the wired handler turns the change into
// the event that the loop would hand to the action.
TEST_F(SortTest, AFailedFetchPutsTheSortBoxBackOnTheOrderShownWithoutSortingAgain) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  // Not a structured binding: clang 14 cannot capture one in a lambda.
  auto [sender, receiver] = make_channel<Event>();
  app().connect_events(std::move(sender));
  Receiver<Event>& events = receiver;
  GtkComboBox* box = app().main.sort_by.as<GtkComboBox>();
  // The assertion in here ends only the lambda, so the loop below wraps each call to stop at a
  // failed step.
  auto choose = [&](int entry) {
    gtk_combo_box_set_active(box, entry);
    // Taken straight from the channel, with no event loop attached, so the test sees each event
    // that the box sends.
    std::optional<Event> sent = events.try_receive();
    ASSERT_TRUE(sent && std::holds_alternative<event::Sort>(*sent));
    // Runs the sort inside the capture so that the expected error lines stay out of the test's
    // output; the lines are not checked here.
    stderr_lines([&] { app().sort(std::get<event::Sort>(*sent).sorting); });
  };
  // Entry 3 of the box asks for this order and works; entry 2 asks for the date order and fails.
  serve_catalogue(Sorting::Alpha, {CATALOGUE[4], CATALOGUE[0]});
  serve_catalogue_body(Sorting::Date, R"({"error": {"code": 403}})", 403);

  // The box starts on 0. Choosing 2 fails and returns it to 0, choosing 3 works and stays, and
  // choosing 2 again returns it to 3, the last order fetched and not the start-up one. The final
  // step repeats the failure: the box must really be back on 3, or setting 2 would be no change
  // and send no event.
  const struct {
    const char* name;
    int chosen;
    int shown_after;
  } steps[] = {
      {"a fetch that fails from the start-up order", 2, 0},
      {"one that works", 3, 3},
      {"a fetch that fails from the order fetched last", 2, 3},
      {"the same failing order once more", 2, 3},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t requests = catalogue_requests().size();
    ASSERT_NO_FATAL_FAILURE(choose(step.chosen));
    EXPECT_EQ(gtk_combo_box_get_active(box), step.shown_after);
    // Setting the box from code emits the same signal as a user's choice; an event here would make
    // the loop sort again.
    EXPECT_FALSE(events.try_receive()) << "putting the box back sent another event";
    // Exactly one fetch for each choice, failed or not.
    EXPECT_EQ(catalogue_requests().size(), requests + 1);
  }
  // What the one successful fetch brought; the two failures after it left the rows alone.
  EXPECT_THAT(row_families(), ElementsAre("Blank", "Demo Serif"));
}

}  // namespace
}  // namespace glyphmark::testing
