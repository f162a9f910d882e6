// Selecting a family and rendering its preview in the real web view, which
// fetches the stylesheet from a loopback CSS server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "ui/widgets/header.hpp"

namespace glyphmark::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each family is a case of its own: Mono Line lists italic before regular, Acme Sans joins weight
// and slant in one variant, and Blank has no variant at all.
const std::vector<Family> CATALOGUE = {
    {"Demo Serif", "serif", {"regular", "700"}},
    {"Mono Line", "monospace", {"italic", "regular"}},
    {"Acme Sans", "sans-serif", {"regular", "700italic"}},
    {"Blank", "display", {}},
};

// The stylesheet link of the page in the view, as written in the document.
constexpr const char* LINK = "document.querySelector('link').getAttribute('href')";

class PreviewTest : public AppTest {};

TEST_F(PreviewTest, SelectingARowShowsTheFamilyAndTheButtonForItsFiles) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  // Only the italic is written, which leaves Mono Line one file short of installed.
  put_on_disk("Mono Line", "italic");

  // In the address regular becomes 400, italic 400i and 700italic 700i. Mono Line gives 400,400i
  // although its italic is listed first. Blank keeps the colon with nothing after it, and counts
  // as installed because none of its files is missing.
  const struct {
    std::uint64_t row;
    const char* stylesheet;
    bool installed;
  } rows[] = {
      {0, "/css?family=Demo%20Serif:400,700", true},
      {1, "/css?family=Mono%20Line:400,400i", false},  // one file missing
      {2, "/css?family=Acme%20Sans:400,700i", false},  // none on disk
      {3, "/css?family=Blank:", true},                 // no files at all
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stylesheet);
    app().select_row(r.row);
    EXPECT_EQ(app().current, r.row);
    EXPECT_EQ(title(), CATALOGUE[r.row].family);
    EXPECT_EQ(install_visible(), !r.installed);
    EXPECT_EQ(uninstall_visible(), r.installed);
    // The title and buttons are right as soon as select_row returns, but the web view fetches the
    // stylesheet in its own time, so this one has to be waited for.
    EXPECT_TRUE(wait_for_stylesheet(r.stylesheet));
  }
}

TEST_F(PreviewTest, ARowPastTheEndChangesNothingButTheIndex) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  app().select_row(0);

  app().select_row(CATALOGUE.size());

  // The index is stored as given, 4 for four families, and not brought back into range. The title
  // and buttons still belong to row 0.
  EXPECT_EQ(app().current, CATALOGUE.size());
  EXPECT_EQ(title(), "Demo Serif");
  EXPECT_TRUE(install_visible());
  EXPECT_FALSE(uninstall_visible());
}

TEST_F(PreviewTest, WithoutAHomeDirectoryReportsAndHidesBothButtons) {
  if (!WithoutHomeDirectory::possible()) GTEST_SKIP() << "needs root to drop its home";
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  app().select_row(0);
  ASSERT_TRUE(install_visible());

  std::vector<std::string> lines;
  {
    WithoutHomeDirectory no_home;
    // Without a home nobody can tell whether the files are there, so neither button is offered.
    lines = stderr_lines([&] { app().select_row(2); });
  }

  EXPECT_THAT(lines, ElementsAre("unable to get font cache: home directory not found"));
  EXPECT_EQ(title(), "Acme Sans");
  EXPECT_FALSE(install_visible());
  EXPECT_FALSE(uninstall_visible());
  // The preview needs no font directory, so it is drawn all the same.
  EXPECT_TRUE(wait_for_stylesheet("/css?family=Acme%20Sans:400,700i"));
}

TEST_F(PreviewTest, BeforeAnySelectionTheFirstFamilyIsPreviewed) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  // Counted before the request, so that wait_for_load can tell the new load from earlier ones.
  const int loads = finished_loads();

  app().update_preview();

  ASSERT_TRUE(wait_for_load(loads));
  // A plain space, where the server is asked for %20: this reads the attribute as written in the
  // page, before the web view encodes the address.
  EXPECT_THAT(evaluate(LINK), HasSubstr("/css?family=Demo Serif:400,700"));
  // Only selecting a row sets the title; drawing the preview leaves it alone.
  EXPECT_EQ(title(), "Glyphmark");
}

TEST_F(PreviewTest, SizeDarkSwitchAndSampleTextRenderTheCurrentFamilyAgain) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Mono Line");
  app().select_row(1);
  ASSERT_TRUE(uninstall_visible());

  // The changes add up, each pass keeping those before it. Size 3.0 gives 48px, three times the
  // usual 16px. Each line of the sample is a paragraph, so Hello and World are two under the
  // italic. Empty text leaves one heading for each of the two variants and no paragraph.
  const struct {
    const char* change;
    std::function<void()> apply;
    const char* script;
    const char* shown;
  } changes[] = {
      {"size", [&] { gtk_spin_button_set_value(app().header.font_size.get(), 3.0); },
       "getComputedStyle(document.body).fontSize", "48px"},
      {"dark switch",
       [&] { gtk_toggle_button_set_active(app().header.dark_preview.as<GtkToggleButton>(), TRUE); },
       "getComputedStyle(document.documentElement).backgroundColor", "rgb(51, 51, 51)"},
      {"sample text",
       [&] { gtk_text_buffer_set_text(app().main.sample_buffer.get(), "Hello\nWorld", -1); },
       "Array.from(document.querySelectorAll('#w400i p')).map(p => p.textContent).join('|')",
       "Hello|World"},
      {"empty sample text",
       [&] { gtk_text_buffer_set_text(app().main.sample_buffer.get(), "", -1); },
       "document.querySelectorAll('h3').length + ' ' + document.querySelectorAll('p').length",
       "2 0"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    c.apply();
    // Counted after the change, so a load finished before this point is not taken for the one
    // update_preview asks for.
    const int loads = finished_loads();
    app().update_preview();
    ASSERT_TRUE(wait_for_load(loads));

    EXPECT_THAT(evaluate(LINK), HasSubstr("/css?family=Mono Line:400,400i"));
    EXPECT_EQ(evaluate(c.script), c.shown);
    EXPECT_EQ(title(), "Mono Line");
    EXPECT_FALSE(install_visible());
    EXPECT_TRUE(uninstall_visible());
  }
}

// The overlay scroll bar of a page taller than its view fades out after
// each load, and the web process draws every frame of the fade. The
// preview's bar is one that takes its own place beside the page and stays
// as drawn; the family list keeps GTK's overlay scroll bar.
TEST_F(PreviewTest, ATallPageScrollsWithABarThatDoesNotFadeAndTheListKeepsItsOwn) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  // The view needs a real size on the screen before page height and scroll bars mean anything.
  gtk_widget_show_all(app().window.as<GtkWidget>());
  // Large enough to make the page taller than its view, which the first check below confirms.
  gtk_spin_button_set_value(app().header.font_size.get(), 8.0);
  const int loads = finished_loads();
  app().select_row(1);
  ASSERT_TRUE(wait_for_load(loads));

  const std::string root = "document.documentElement";
  EXPECT_EQ(evaluate(root + ".scrollHeight > " + root + ".clientHeight"), "true")
      << "the page fits its view";
  // innerWidth takes in the scroll bar and clientWidth does not, so a bar with its own place
  // leaves a difference, while one laid over the page leaves 0.
  EXPECT_EQ(evaluate("window.innerWidth - " + root + ".clientWidth > 0"), "true")
      << "the page's scroll bar lies over the page";
  // GTK marks a scroll bar that it draws over the content with the style class checked here.
  GtkWidget* list_bar = gtk_scrolled_window_get_vscrollbar(app().main.fonts->container.get());
  EXPECT_TRUE(
      gtk_style_context_has_class(gtk_widget_get_style_context(list_bar), "overlay-indicator"));
}

TEST_F(PreviewTest, APageWhoseWebProcessEndedIsDrawnAgainOnceUntilTheNextChange) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  int loads = finished_loads();
  app().select_row(1);
  ASSERT_TRUE(wait_for_load(loads));

  const std::string again = "the preview's web process ended: drawing the preview again";
  const std::string not_again =
      "the preview's web process ended again: the preview is drawn at the next change";
  // One redraw is allowed after each change. The first end uses it up, the second end finds none
  // left, and update_preview before the third gives it back. This keeps a page that ends its
  // process every time from being drawn without end.
  const struct {
    const char* when;
    bool changed_before;
    // A reference to one of the two strings above, which have to outlive the table.
    const std::string& said;
    bool drawn;
  } ends[] = {
      {"first end", false, again, true},
      {"end of the page drawn again", false, not_again, false},
      {"end after a change", true, again, true},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.when);
    if (end.changed_before) {
      loads = finished_loads();
      app().update_preview();
      ASSERT_TRUE(wait_for_load(loads));
    }
    webkit_web_view_terminate_web_process(app().main.view.get());
    // Taken after the process is ended and before the application is told, so only the redraw can
    // raise the count.
    loads = finished_loads();

    EXPECT_THAT(stderr_lines([&] { app().preview_ended(); }), ElementsAre(end.said));

    if (end.drawn) {
      ASSERT_TRUE(wait_for_load(loads));
      EXPECT_THAT(evaluate(LINK), HasSubstr("/css?family=Mono Line:400,400i"));
    }
  }
}

TEST_F(PreviewTest, WithAnEmptyCatalogueNothingIsEverPreviewed) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  WebKitWebView* view = app().main.view.get();
  // As the event loop's first run leaves them.
  set_buttons(app().header, false, false);

  // With no families even row 0 is past the end.
  app().select_row(0);
  app().update_preview();

  // A load, once asked for, gives the view an address at once.
  EXPECT_EQ(webkit_web_view_get_uri(view), nullptr);
  EXPECT_FALSE(webkit_web_view_is_loading(view));
  // Nothing has loaded since the start either, not even an empty page.
  EXPECT_EQ(finished_loads(), 0);
  EXPECT_THAT(stylesheet_requests(), IsEmpty());
  EXPECT_EQ(title(), "Glyphmark");
  EXPECT_FALSE(install_visible());
  EXPECT_FALSE(uninstall_visible());
}

}  // namespace
}  // namespace glyphmark::testing
