// The signal wiring on the real widgets: each control sends exactly its event.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_events.hpp"
#include "gtk_test.hpp"
#include "ui/app.hpp"

namespace glyphmark {
namespace {

using testing::drain;
using Sent = std::vector<std::string>;

// Fixture that gives each test a freshly built, already wired App and the receiving end of its
// event channel. A test acts on a widget and then compares sent() with the events it expects. No
// main loop runs between the two, so a handler has to queue its event while the signal is still
// being emitted.
class WiredApp : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_gtk();
    parts_.emplace(testing::make_test_app());
    // The sample text arrives from an idle; let it land before the wiring,
    // as the initial settings do, so that it sends nothing here.
    ASSERT_TRUE(testing::run_until([this] { return sample_text() == SAMPLE_TEXT; }));
    // The sender is moved, not copied, so parts_ keeps none of its own.
    // DestroyedWidgetsReleaseEverySender counts on that to see the channel close.
    app().connect_events(std::move(parts_->sender));
  }
  void TearDown() override {
    // parts_ is empty if SetUp stopped before filling it, and the window is gone from the App once
    // a test has moved the App out.
    if (parts_ && app().window) gtk_widget_destroy(app().window.as<GtkWidget>());
  }

  App& app() { return parts_->app; }
  const App& app() const { return parts_->app; }
  std::string sample_text() const {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(app().main.sample_buffer.get(), &start, &end);
    // GTK returns a new string here. It is freed on leaving the function, after the returned
    // std::string has copied it.
    g_autofree char* text =
        gtk_text_buffer_get_text(app().main.sample_buffer.get(), &start, &end, TRUE);
    return text;
  }
  GtkListBoxRow* row(int index) const {
    return gtk_list_box_get_row_at_index(app().main.fonts->list.get(), index);
  }
  void toggle(GtkCheckButton* button) const {
    auto* toggle = GTK_TOGGLE_BUTTON(button);
    gtk_toggle_button_set_active(toggle, !gtk_toggle_button_get_active(toggle));
  }
  Sent sent() { return drain(parts_->events); }

  // Optional because the widgets can only be made once SetUp has started GTK, which is after the
  // fixture is constructed.
  std::optional<testing::TestApp> parts_;
};

TEST_F(WiredApp, EachControlSendsExactlyItsEvent) {
  const Header& header = app().header;
  const Main& main = app().main;
  struct Case {
    const char* control;
    std::function<void()> act;
    Sent expected;
  };
  // The cases share one App and run in order, so each starts from the widget state the earlier
  // ones left.
  const std::vector<Case> cases = {
      {"selecting the third row",
       [&] { gtk_list_box_select_row(main.fonts->list.get(), row(2)); },
       {"SelectRow(2)"}},
      {"a step of the size",
       [&] { gtk_spin_button_spin(header.font_size.get(), GTK_SPIN_STEP_FORWARD, 0); },
       {"UpdatePreview"}},
      {"typing in the sample text",
       [&] { gtk_text_buffer_insert_at_cursor(main.sample_buffer.get(), "x", -1); },
       {"UpdatePreview"}},
      {"Dark Preview", [&] { toggle(header.dark_preview.get()); }, {"UpdatePreview"}},
      {"the preview's web process ending",
       [&] {
         // Emitted by hand, as are the two search signals below: no web process has to crash, and
         // a search entry would otherwise hold back search-changed for a moment after typing, too
         // late for the check that follows at once.
         g_signal_emit_by_name(main.view.get(), "web-process-terminated",
                               WEBKIT_WEB_PROCESS_CRASHED);
       },
       {"PreviewEnded"}},
      {"a category",
       [&] { gtk_combo_box_set_active(main.categories.as<GtkComboBox>(), 1); },
       {"FilterCategories"}},
      {"the search",
       [&] { g_signal_emit_by_name(main.search.get(), "search-changed"); },
       {"FilterCategories"}},
      {"Escape in the search",
       [&] { g_signal_emit_by_name(main.search.get(), "stop-search"); },
       {"ClearSearch"}},
      {"Installed", [&] { toggle(header.show_installed.get()); }, {"FilterCategories"}},
      {"Install", [&] { gtk_button_clicked(header.install.get()); }, {"Install"}},
      {"Uninstall", [&] { gtk_button_clicked(header.uninstall.get()); }, {"Uninstall"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    c.act();
    EXPECT_EQ(sent(), c.expected);
  }
}

TEST_F(WiredApp, SortBoxSendsTheOrderOfTheNewlyActiveEntry) {
  struct Case {
    int active;
    Sent expected;
  };
  // Entry 0 is active from the start; going back to it is a change too.
  const std::vector<Case> cases = {
      {1, {"Sort(Popularity)"}},
      {2, {"Sort(Date)"}},
      {3, {"Sort(Alpha)"}},
      {0, {"Sort(Trending)"}},
      // No active entry names no order.
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    // A combo box signals only when its active entry changes, so each case must differ from the
    // one before: 0 at the start, then 1, 2, 3, 0, -1.
    gtk_combo_box_set_active(app().main.sort_by.as<GtkComboBox>(), c.active);
    EXPECT_EQ(sent(), c.expected);
  }
}

TEST_F(WiredApp, ClearingTheSelectionSendsNothing) {
  GtkListBox* list = app().main.fonts->list.get();
  gtk_list_box_select_row(list, row(1));
  // This also empties the queue, so the last check sees only what clearing sends.
  ASSERT_EQ(sent(), Sent{"SelectRow(1)"});

  gtk_list_box_unselect_all(list);
  // Unselecting does nothing in a list box in browse mode, so the null row is also sent to the
  // handler directly.
  g_signal_emit_by_name(list, "row-selected", nullptr);
  EXPECT_EQ(sent(), Sent{});
}

TEST_F(WiredApp, RepeatedSignalsStaySeparateEvents) {
  gtk_button_clicked(app().header.install.get());
  gtk_button_clicked(app().header.install.get());
  gtk_spin_button_spin(app().header.font_size.get(), GTK_SPIN_STEP_FORWARD, 0);
  gtk_spin_button_spin(app().header.font_size.get(), GTK_SPIN_STEP_FORWARD, 0);
  // Nothing is drained until all four signals have fired, so equal neighbours would show up here
  // if they were merged.
  EXPECT_EQ(sent(), (Sent{"Install", "Install", "UpdatePreview", "UpdatePreview"}));
}

TEST_F(WiredApp, DestroyedWidgetsReleaseEverySender) {
  EXPECT_FALSE(parts_->events.closed());
  gtk_widget_destroy(app().window.as<GtkWidget>());
  {
    // The last references to the widgets, and App's own sender.
    App dropped = std::move(app());
  }
  // Tearing the widgets down must not queue events of its own, such as a change of selection.
  EXPECT_EQ(sent(), Sent{});
  EXPECT_TRUE(parts_->events.closed());
}

}  // namespace
}  // namespace glyphmark
