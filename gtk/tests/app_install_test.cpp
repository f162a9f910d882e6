// Installing and removing the current family: files in a temporary HOME,
// served from a loopback server, and the refresh that each success asks for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "dirs.hpp"
#include "fake_fc_cache.hpp"
#include "gtk_test.hpp"

namespace glyphmark::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::vector<Family> CATALOGUE = {
    {"Demo Serif", "serif", {"regular", "700", "700italic"}},
    {"Mono Line", "monospace", {"regular"}},
};

class InstallTest : public AppTest {
 protected:
  bool on_disk(const std::string& variant) {
    return read_file(font_path("Demo Serif", variant)) == font_body("Demo Serif", variant);
  }
  bool row_visible() {
    return gtk_widget_get_visible(app().main.fonts->fonts[0].container.as<GtkWidget>());
  }
};

TEST_F(InstallTest, InstallWritesEveryFileSwapsTheButtonsAndAsksForOneRefresh) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  for (const bool show_installed : {true, false}) {
    SCOPED_TRACE(show_installed ? "installed families shown" : "installed families hidden");
    set_show_installed(show_installed);
    app().select_row(0);
    ASSERT_TRUE(install_visible());

    const std::vector<std::string> lines = stderr_lines([&] { app().install(); });

    EXPECT_THAT(lines, ElementsAre("Demo Serif installed"));
    EXPECT_TRUE(on_disk("regular"));
    EXPECT_TRUE(on_disk("700"));
    EXPECT_TRUE(on_disk("700italic"));
    EXPECT_FALSE(install_visible());
    EXPECT_TRUE(uninstall_visible());
    EXPECT_EQ(row_visible(), show_installed);
    EXPECT_EQ(title(), "Demo Serif");
    EXPECT_EQ(take_refresh_requests(), 1);
    remove_tree(home().path() + "/.local");
  }
}

TEST_F(InstallTest, UninstallDeletesEveryFileAndLeavesTheRowAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  set_show_installed(false);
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
  EXPECT_FALSE(row_visible());
  EXPECT_EQ(take_refresh_requests(), 1);
}

TEST_F(InstallTest, AFailedInstallReportsAndChangesNoButton) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  app().select_row(0);
  // A file where the font directory should be.
  ASSERT_TRUE(recursively_create(home().path() + "/.local/share"));
  write_file(home().path() + "/.local/share/fonts", "not a directory");

  const std::vector<std::string> lines = stderr_lines([&] { app().install(); });

  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("unable to install font: "));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("installed"))));
  EXPECT_TRUE(install_visible());
  EXPECT_FALSE(uninstall_visible());
  EXPECT_TRUE(row_visible());
  EXPECT_EQ(take_refresh_requests(), 0);
}

TEST_F(InstallTest, WithoutAHomeDirectoryBothActionsReportAndChangeNothing) {
  if (!WithoutHomeDirectory::possible()) GTEST_SKIP() << "needs root to drop its home";
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  put_on_disk("Demo Serif");
  app().select_row(0);
  ASSERT_TRUE(uninstall_visible());

  std::vector<std::string> lines;
  {
    WithoutHomeDirectory no_home;
    lines = stderr_lines([&] {
      app().uninstall();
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

TEST_F(InstallTest, WithTheCurrentRowPastTheEndNothingHappens) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  app().select_row(CATALOGUE.size());

  const std::vector<std::string> lines = stderr_lines([&] {
    app().install();
    app().uninstall();
  });

  EXPECT_THAT(lines, IsEmpty());
  EXPECT_FALSE(read_file(font_path("Demo Serif", "regular")));
  EXPECT_EQ(take_refresh_requests(), 0);
}

TEST_F(InstallTest, InstallThenUninstallRunFcCacheTwiceOneAfterTheOther) {
  FakeFcCache fc_cache;
  fc_cache.set_sleep("0.3");
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  const Sender<Event> events = attach_event_loop();

  const std::vector<std::string> lines = stderr_lines([&] {
    events.send(event::SelectRow{0});
    events.send(event::Install{});
    events.send(event::Uninstall{});
    EXPECT_TRUE(run_until([&] { return fc_cache.runs() == 2; }));
  });

  EXPECT_THAT(lines, Contains("Demo Serif installed"));
  EXPECT_THAT(lines, Contains("Demo Serif uninstalled"));
  EXPECT_THAT(fc_cache.arguments(), ElementsAre("-f", "-f"));
  EXPECT_FALSE(fc_cache.overlapped());
}

}  // namespace
}  // namespace glyphmark::testing
