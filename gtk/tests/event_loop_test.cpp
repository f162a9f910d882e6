// The event loop on the real application object: its first run, then one
// event per step, in order. Actions are recorded instead of run, except where
// a real action is the point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_events.hpp"
#include "gtk_test.hpp"
#include "task.hpp"
#include "ui/event_loop.hpp"
#include "utils.hpp"
#include "worker.hpp"

namespace glyphmark {
namespace {

using Sent = std::vector<std::string>;

bool shown(GtkWidget* widget) {
  return gtk_widget_get_visible(widget) != FALSE;
}
bool visible(const Ref<GtkButton>& button) {
  return shown(button.as<GtkWidget>());
}

// How the window looked when an action was asked for.
struct Seen {
  std::string event;
  bool window_shown;
  bool install_shown;
  bool uninstall_shown;
  std::string sample_text;
};

Actions record_into(std::vector<Seen>& seen) {
  return [&seen](App& app, const Event& event) {
    seen.push_back({testing::describe(event), shown(app.window.as<GtkWidget>()),
                    visible(app.header.install), visible(app.header.uninstall),
                    get_buffer(app.main.sample_buffer.get()).value_or("")});
  };
}

class EventLoopTest : public ::testing::Test {
 protected:
  EventLoopTest() { testing::ensure_gtk(); }
  ~EventLoopTest() override {
    if (source_) g_source_remove(source_);
  }

  // The loop as start-up composes it, with the App's own sender kept so that
  // the test can post events the way actions do.
  EventLoop make_loop(Actions actions) {
    testing::TestApp parts = testing::make_test_app();
    poster_.emplace(parts.app.sender);
    window_ = parts.app.window.as<GtkWidget>();
    return make_event_loop(std::move(parts.app), std::move(parts.sender), std::move(parts.events),
                           std::move(refresh_sender_), std::move(actions));
  }

  std::optional<Sender<Event>> poster_;
  GtkWidget* window_ = nullptr;
  // Replaced by tests that look at the refresh requests.
  Sender<RefreshRequest> refresh_sender_{make_channel<RefreshRequest>().first};
  guint source_ = 0;
};

TEST_F(EventLoopTest, FirstRunWiresShowsAndHidesBothButtons) {
  std::vector<Seen> seen;
  EventLoop loop = make_loop(record_into(seen));
  EXPECT_TRUE(ready(loop));
  EXPECT_FALSE(gtk_widget_get_visible(window_));

  ASSERT_TRUE(step(loop));
  EXPECT_TRUE(gtk_widget_get_visible(window_));
  EXPECT_TRUE(gtk_widget_get_visible(loop.app.header.container.as<GtkWidget>()));
  EXPECT_TRUE(gtk_widget_get_visible(loop.app.main.container.as<GtkWidget>()));
  EXPECT_FALSE(visible(loop.app.header.install));
  EXPECT_FALSE(visible(loop.app.header.uninstall));
  EXPECT_FALSE(ready(loop));
  EXPECT_TRUE(seen.empty()) << "the first run runs no action";

  // Wired: a click is now an event for the next step.
  gtk_button_clicked(loop.app.header.uninstall.get());
  EXPECT_TRUE(ready(loop));
  ASSERT_TRUE(step(loop));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "Uninstall");
  gtk_widget_destroy(window_);
}

TEST_F(EventLoopTest, StartUpPreviewsOnceTheIdleHasFilledTheSampleText) {
  std::vector<Seen> seen;
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshRequest>();
  refresh_sender_ = std::move(refresh_sender);
  source_ = attach_task(FontCacheWorker(std::move(refresh_receiver)), make_loop(record_into(seen)));

  ASSERT_TRUE(testing::run_until([&] { return !seen.empty(); }));
  // Whatever else is ready now (the idle included) runs before we look.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, "UpdatePreview");
  EXPECT_EQ(seen[0].sample_text, SAMPLE_TEXT);
  EXPECT_TRUE(seen[0].window_shown);
  EXPECT_FALSE(seen[0].install_shown);
  EXPECT_FALSE(seen[0].uninstall_shown);
}

TEST_F(EventLoopTest, TakesOneEventPerStepInOrderAndServesRefreshItself) {
  std::vector<Seen> seen;
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshRequest>();
  refresh_sender_ = std::move(refresh_sender);
  EventLoop loop = make_loop(record_into(seen));
  ASSERT_TRUE(step(loop));  // the first run

  for (const Event& event :
       std::vector<Event>{event::Install{}, event::RefreshFontCache{}, event::SelectRow{7},
                          event::RefreshFontCache{}, event::Sort{Sorting::Date}})
    poster_->send(event);

  struct After {
    Sent actions;
    int refresh_requests;
  };
  const std::vector<After> after_each_step = {
      {{"Install"}, 0},
      {{"Install"}, 1},
      {{"Install", "SelectRow(7)"}, 1},
      {{"Install", "SelectRow(7)"}, 2},
      {{"Install", "SelectRow(7)", "Sort(Date)"}, 2},
  };
  int refresh_requests = 0;
  for (std::size_t i = 0; i < after_each_step.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    ASSERT_TRUE(ready(loop));
    ASSERT_TRUE(step(loop));
    while (refresh_receiver.try_receive()) ++refresh_requests;
    Sent actions;
    for (const Seen& s : seen) actions.push_back(s.event);
    EXPECT_EQ(actions, after_each_step[i].actions);
    EXPECT_EQ(refresh_requests, after_each_step[i].refresh_requests);
  }
  EXPECT_FALSE(ready(loop));
  gtk_widget_destroy(window_);
}

TEST_F(EventLoopTest, SelectRowReachesTheRealAction) {
  EventLoop loop = make_loop(run_app_action);
  ASSERT_TRUE(step(loop));
  poster_->send(event::SelectRow{2});
  ASSERT_TRUE(step(loop));
  EXPECT_EQ(loop.app.current, 2u);
  gtk_widget_destroy(window_);
}

}  // namespace
}  // namespace glyphmark
