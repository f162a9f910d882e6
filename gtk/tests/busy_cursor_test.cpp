// The busy cursor of the actions that block the window: each shows it, and
// whichever way an action ends, the window gets back the cursor it had.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"

namespace glyphmark::testing {
namespace {

// A single family, so index 1 already stands for no current family.
const std::vector<Family> CATALOGUE = {{"Demo Serif", "serif", {"regular", "700"}}};

class BusyCursorTest : public AppTest {
 protected:
  // Null until the window is realized, which the test does before it touches a cursor.
  GdkWindow* window() { return gtk_widget_get_window(app().window.as<GtkWidget>()); }

  // The cursor types set on the window while `action` runs, in order; -1
  // for none (the parent's).
  std::vector<int> cursors_set(const std::function<void()>& action) {
    std::vector<int> set;
    const gulong handler =
        g_signal_connect(window(), "notify::cursor", G_CALLBACK(on_cursor), &set);
    // Runs the action and keeps its messages out of the test's output; the lines themselves are
    // not needed.
    stderr_lines(action);
    // The handler points at the local vector, so it must be gone before the function returns.
    g_signal_handler_disconnect(window(), handler);
    return set;
  }

 private:
  static void on_cursor(GdkWindow* window, GParamSpec*, gpointer set) noexcept {
    GdkCursor* cursor = gdk_window_get_cursor(window);
    static_cast<std::vector<int>*>(set)->push_back(cursor ? gdk_cursor_get_cursor_type(cursor)
                                                          : -1);
  }
};

TEST_F(BusyCursorTest, EveryActionThatBlocksShowsTheWatchAndGivesTheWindowItsCursorBack) {
  ASSERT_NO_FATAL_FAILURE(start(CATALOGUE));
  serve_catalogue(Sorting::Alpha, CATALOGUE);
  // The sort by date gets an error reply, which makes the failed re-sort fail.
  serve_catalogue_body(Sorting::Date, R"({"error": {"code": 403}})", 403);
  gtk_widget_realize(app().window.as<GtkWidget>());
  const Ref<GdkCursor> hand =
      take_ref(gdk_cursor_new_for_display(gdk_window_get_display(window()), GDK_HAND2));

  // The order matters: uninstall removes what install wrote. The cases that spoil the font
  // directory or the current row put them right again, as the whole table runs twice.
  const struct {
    const char* action;
    std::function<void()> run;
  } cases[] = {
      {"install", [&] { app().install(); }},
      {"uninstall", [&] { app().uninstall(); }},
      {"failed install",
       [&] {
         remove_tree(home().path() + "/.local");
         ASSERT_TRUE(recursively_create(home().path() + "/.local/share"));
         write_file(home().path() + "/.local/share/fonts", "not a directory");
         app().install();
         remove_tree(home().path() + "/.local");
       }},
      {"install with no current family",
       [&] {
         app().select_row(CATALOGUE.size());
         app().install();
         app().select_row(0);
       }},
      {"re-sort", [&] { app().sort(Sorting::Alpha); }},
      {"failed re-sort", [&] { app().sort(Sorting::Date); }},
  };
  app().select_row(0);
  // Null means the window has no cursor of its own and takes its parent's.
  for (GdkCursor* before : {hand.get(), static_cast<GdkCursor*>(nullptr)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.action) + (before ? " under a hand cursor" : " under none"));
      // Set before the handler is connected, so this change is not recorded.
      gdk_window_set_cursor(window(), before);
      // Exactly two changes: under the hand, GDK_WATCH then GDK_HAND2; under none, GDK_WATCH then
      // -1.
      EXPECT_EQ(cursors_set(c.run),
                (std::vector<int>{GDK_WATCH, before ? gdk_cursor_get_cursor_type(before) : -1}));
      // Compares pointers: the very same cursor has to come back, not another of its type.
      EXPECT_EQ(gdk_window_get_cursor(window()), before);
    }
  }
}

}  // namespace
}  // namespace glyphmark::testing
