// Installing and removing the current family: files in a temporary HOME,
// served from a loopback server, and the refresh that each success asks for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "base/quote.hpp"
#include "environment.hpp"
#include "fake_fc_cache.hpp"
#include "gtk_test.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"

namespace glyphmark::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Demo Serif has three files, so that a test can delete some and leave others. Mono Line brings a
// second category, under which the serif row is hidden.
const std::vector<Family> CATALOGUE = {
    {"Demo Serif", "serif", {"regular", "700", "700italic"}},
    {"Mono Line", "monospace", {"regular"}},
};

class AppInstallTest : public AppTest {
 protected:
  // Compares the bytes as well, so a missing file and one with the wrong content both count as not
  // on disk.
  bool on_disk(const std::string& variant) {
    return read_file(font_path("Demo Serif", variant)) == font_body("Demo Serif", variant);
  }
  // Reads the first row's own visible flag, which is set or cleared whether or not the window
  // around it is shown.
  bool row_visible() {
    return gtk_widget_get_visible(app().main.fonts->fonts[0].container.as<GtkWidget>());
  }
};

// The filters decide the row after an install. With installed families hidden, the row is shown
// before, when the family is not yet installed, and hidden after. With monospace chosen, the serif
// row is hidden both times.
TEST_F(AppInstallTest, InstallWritesEveryFileSwapsTheButtonsAndLeavesTheRowToTheFilters) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  const struct {
    const char* filters;
    bool show_installed;
    const char* category;
    bool row_visible_before;
    bool row_visible_after;
  } cases[] = {
      {"installed families shown", true, "All", true, true},
      {"installed families hidden", false, "All", true, false},
      {"its category not chosen", true, "monospace", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters);
    set_show_installed(c.show_installed);
    choose_category(c.category);
    app().filter_categories();
    // Selecting the row makes the family current and picks the button from the files on disk, so
    // it has to follow the clean-up of the pass before.
    app().select_row(0);
    ASSERT_TRUE(install_visible());
    ASSERT_EQ(row_visible(), c.row_visible_before);

    const std::vector<std::string> lines = stderr_lines([&] { app().install(); });

    // An exact match: one line for the whole family, not one for each of its three files, and no
    // other message.
    EXPECT_THAT(lines, ElementsAre("Demo Serif installed"));
    EXPECT_TRUE(on_disk("regular"));
    EXPECT_TRUE(on_disk("700"));
    EXPECT_TRUE(on_disk("700italic"));
    EXPECT_FALSE(install_visible());
    EXPECT_TRUE(uninstall_visible());
    EXPECT_EQ(row_visible(), c.row_visible_after);
    EXPECT_EQ(title(), "Demo Serif");
    // One request for three files written. Each pass expects 1, so the count must start again from
    // nothing after every call.
    EXPECT_EQ(take_refresh_requests(), 1);
    // The next pass needs the family not installed again, or its check that Install is shown would
    // fail.
    remove_tree(home().path() + "/.local");
  }
}

TEST_F(AppInstallTest, UninstallDeletesEveryFileAndLeavesTheRowAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  set_show_installed(false);
  // With installed families hidden and the files already in place, this run of the filters hides
  // the row.
  app().filter_categories();
  app().select_row(0);
  ASSERT_TRUE(uninstall_visible());
  ASSERT_FALSE(row_visible());

  const std::vector<std::string> lines = stderr_lines([&] { app().uninstall(); });

  EXPECT_THAT(lines, ElementsAre("Demo Serif uninstalled"));
  EXPECT_FALSE(read_file(font_path("Demo Serif", "regular")));
  EXPECT_FALSE(read_file(font_path("Demo Serif", "700")));
  EXPECT_FALSE(read_file(font_path("Demo Serif", "700italic")));
  EXPECT_TRUE(install_visible());
  EXPECT_FALSE(uninstall_visible());
  // The family is no longer installed, so a new run of the filters would show its row. That it
  // stays hidden proves the uninstall ran none.
  EXPECT_FALSE(row_visible());
  EXPECT_EQ(take_refresh_requests(), 1);
}

// Files deleted by hand still leave fontconfig's cache naming them.
TEST_F(AppInstallTest, UninstallingAFamilyWithNoFileOnDiskStillAsksForOneRefresh) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  app().select_row(0);
  ASSERT_TRUE(uninstall_visible());
  // Done after the selection, so Uninstall is still shown for files that are gone by the time it
  // acts.
  remove_tree(home().path() + "/.local/share/fonts");

  const std::vector<std::string> lines = stderr_lines([&] { app().uninstall(); });

  // Looks for this line among whatever else is printed; the test does not fix what is said about
  // the missing files.
  EXPECT_THAT(lines, Contains("Demo Serif uninstalled"));
  EXPECT_TRUE(install_visible());
  EXPECT_EQ(take_refresh_requests(), 1);
}

TEST_F(AppInstallTest, AFileThatCannotBeDeletedIsReportedAndTheDiskDecidesTheRest) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  const std::vector<std::string> variants = CATALOGUE[0].variants;
  // A family with a file missing counts as not installed. With 700 left, two of three files are
  // gone: Install is shown and one refresh asked for, but no success line is printed. With none
  // deleted, the family is still installed and fontconfig has nothing new to learn, so no refresh
  // is asked for.
  const struct {
    const char* name;
    std::vector<std::string> undeletable;  // a directory stands in their place
    bool install_after;
    int refresh_requests;
    bool uninstalled_line;
  } cases[] = {
      {"every file deleted", {}, true, 1, true},
      {"one file left", {"700"}, true, 1, false},
      {"no file deleted", variants, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_on_disk("Demo Serif");
    for (const std::string& variant : c.undeletable) {
      // The file has to go first, as mkdir fails on a path that exists. Unlinking a directory
      // fails for root too, which taking away write permission would not ensure.
      ASSERT_EQ(std::remove(font_path("Demo Serif", variant).c_str()), 0);
      ASSERT_EQ(mkdir(font_path("Demo Serif", variant).c_str(), 0755), 0);
    }
    app().select_row(0);
    // Holds even with directories in place of the files: a path that exists is enough for the
    // family to count as installed.
    ASSERT_TRUE(uninstall_visible());

    const std::vector<std::string> lines = stderr_lines([&] { app().uninstall(); });

    std::vector<std::string> expected;
    for (const std::string& variant : c.undeletable)
      expected.push_back("Unable to remove '" + quote_path(font_path("Demo Serif", variant)) +
                         "': Is a directory");
    if (c.uninstalled_line) expected.push_back("Demo Serif uninstalled");
    // Any order will do, since the test does not fix the order in which the files are deleted.
    EXPECT_THAT(lines, ::testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ(install_visible(), c.install_after);
    EXPECT_EQ(uninstall_visible(), !c.install_after);
    EXPECT_EQ(take_refresh_requests(), c.refresh_requests);
    // The next pass writes font files at these same paths, which a directory left there would
    // prevent.
    for (const std::string& variant : c.undeletable)
      ASSERT_EQ(rmdir(font_path("Demo Serif", variant).c_str()), 0);
  }
}

TEST_F(AppInstallTest, ControlCharactersInTheFamilyNameAreEscapedInBothLines) {
  // The name holds the terminal sequences that set a window title and clear the screen; printed
  // raw, they would act on the terminal.
  const std::string family = "Evil\x1b]0;owned\x07\x1b[2J";
  ASSERT_NO_FATAL_FAILURE(start({{family, "serif", {"regular"}}}));
  app().select_row(0);

  const std::vector<std::string> lines = stderr_lines([&] {
    app().install();
    app().uninstall();
  });

  EXPECT_THAT(lines, ElementsAre(R"(Evil\u{1b}]0;owned\u{7}\u{1b}[2J installed)",
                                 R"(Evil\u{1b}]0;owned\u{7}\u{1b}[2J uninstalled)"));
}

TEST_F(AppInstallTest, AFailedInstallReportsAndChangesNoButton) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  app().select_row(0);
  // A file where the font directory should be.
  ASSERT_TRUE(recursively_create(home().path() + "/.local/share"));
  // No font file can be created beneath a regular file, so the install fails whichever user runs
  // the test.
  write_file(home().path() + "/.local/share/fonts", "not a directory");

  const std::vector<std::string> lines = stderr_lines([&] { app().install(); });

  // Stops the test here when the count is wrong, as lines[0] below would otherwise read past the
  // end.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("unable to install font: "));
  // The failure line holds "install" but not "installed", so this rules out a success line without
  // tripping over the error.
  EXPECT_THAT(lines, Not(Contains(HasSubstr("installed"))));
  EXPECT_TRUE(install_visible());
  EXPECT_FALSE(uninstall_visible());
  EXPECT_TRUE(row_visible());
  EXPECT_EQ(take_refresh_requests(), 0);
}

TEST_F(AppInstallTest, WithoutAHomeDirectoryBothActionsReportAndChangeNothing) {
  if (!WithoutHomeDirectory::possible()) GTEST_SKIP() << "needs root to drop its home";
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  app().select_row(0);
  ASSERT_TRUE(uninstall_visible());

  std::vector<std::string> lines;
  {
    // Lasts to the end of this block only; the checks of the files and buttons come after it.
    WithoutHomeDirectory no_home;
    lines = stderr_lines([&] {
      app().uninstall();
      // The actions are called directly, so install runs even though Uninstall is the button
      // shown.
      app().install();
    });
  }

  EXPECT_THAT(lines, ElementsAre("unable to remove font: error getting font directory",
                                 "unable to install font: error getting font directory"));
  EXPECT_TRUE(on_disk("regular"));
  EXPECT_FALSE(install_visible());
  EXPECT_TRUE(uninstall_visible());
  EXPECT_EQ(take_refresh_requests(), 0);
}

TEST_F(AppInstallTest, WithTheCurrentRowPastTheEndNothingHappens) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  // The catalogue has two rows, 0 and 1, so index 2 is the first that names no family.
  app().select_row(CATALOGUE.size());

  const std::vector<std::string> lines = stderr_lines([&] {
    app().install();
    app().uninstall();
  });

  EXPECT_THAT(lines, IsEmpty());
  EXPECT_FALSE(read_file(font_path("Demo Serif", "regular")));
  EXPECT_EQ(take_refresh_requests(), 0);
}

TEST_F(AppInstallTest, InstallThenUninstallRunFcCacheTwiceOneAfterTheOther) {
  FakeFcCache fc_cache;
  // Closed before the application starts, so the first run cannot finish before the uninstall has
  // asked for its own.
  fc_cache.close_gate();
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  const Sender<Event> events = attach_event_loop();

  const std::vector<std::string> lines = stderr_lines([&] {
    events.send(event::SelectRow{0});
    events.send(event::Install{});
    events.send(event::Uninstall{});
    // The uninstall asks for its run while the install's is held.
    EXPECT_TRUE(run_until_polled([&] { return fc_cache.starts() == 1; }));
    // Opened only once the first run has started. The second request then has to wait in the
    // channel until that run ends.
    fc_cache.open_gate();
    EXPECT_TRUE(run_until([&] { return fc_cache.runs() == 2; }));
  });

  EXPECT_THAT(lines, Contains("Demo Serif installed"));
  EXPECT_THAT(lines, Contains("Demo Serif uninstalled"));
  EXPECT_THAT(fc_cache.arguments(), ElementsAre("-f", "-f"));
  EXPECT_FALSE(fc_cache.overlapped());
}

TEST_F(AppInstallTest, WithoutFcCacheNothingIsSaidAboutTheRefreshAndTheNextChangeTriesAgain) {
  FakeFcCache fc_cache;
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  const Sender<Event> events = attach_event_loop();

  const std::vector<std::string> lines = stderr_lines([&] {
    {
      const PathWithout no_fc_cache("fc-cache");
      // Both act on the first row, current before any selection.
      events.send(event::Install{});
      events.send(event::Uninstall{});
      // The wait has to end while fc-cache is still out of PATH. The worker takes a request and
      // starts its run in one step, so a request left over would be run after PATH is back and
      // spoil the count of starts below.
      EXPECT_TRUE(run_until([&] { return every_refresh_taken(); }));
    }
    EXPECT_EQ(fc_cache.starts(), 0);
    events.send(event::Install{});
    // This run can only come if the failed ones cleared the worker's running flag; otherwise it
    // would take no further request.
    EXPECT_TRUE(run_until([&] { return fc_cache.runs() == 1; }));
  });

  EXPECT_THAT(
      lines, ElementsAre("Demo Serif installed", "Demo Serif uninstalled", "Demo Serif installed"));
}

}  // namespace
}  // namespace glyphmark::testing
