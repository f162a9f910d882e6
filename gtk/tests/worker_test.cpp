// The font-cache worker with a stand-in fc-cache first on PATH: one run per
// request, never two at once, and the main loop keeps going meanwhile.
#include <gtest/gtest.h>

#include "app_events.hpp"
#include "environment.hpp"
#include "fake_fc_cache.hpp"
#include "gtk_test.hpp"
#include "task.hpp"
#include "ui/event_loop.hpp"
#include "worker.hpp"

namespace glyphmark {
namespace {

using testing::run_until;

// A tick while a run is under way shows the loop was not kept waiting.
struct TicksDuringRuns {
  const testing::FakeFcCache* fake;
  int count = 0;
};

gboolean count_tick(gpointer data) noexcept {
  auto* ticks = static_cast<TicksDuringRuns*>(data);
  if (ticks->fake->starts() > ticks->fake->runs()) ++ticks->count;
  return G_SOURCE_CONTINUE;
}

TEST(FontCacheWorker, RefreshEventsGiveOneRunEachOneAfterAnotherWhileTheLoopRuns) {
  testing::ensure_gtk();
  testing::FakeFcCache fake;
  fake.close_gate();
  testing::TestApp parts = testing::make_test_app();
  Sender<Event> poster = parts.app.sender;
  auto [refresh_sender, refresh_receiver] = make_channel<RefreshRequest>();
  guint task = attach_task(
      FontCacheWorker(std::move(refresh_receiver)),
      make_event_loop(std::move(parts.app), std::move(parts.sender), std::move(parts.events),
                      std::move(refresh_sender), [](App&, const Event&) {}));
  TicksDuringRuns ticks_during_runs{&fake};
  guint ticker = g_timeout_add(20, count_tick, &ticks_during_runs);

  for (int i = 0; i < 3; ++i) poster.send(event::RefreshFontCache{});
  // The first run is held at the gate while the loop goes on ticking.
  EXPECT_TRUE(run_until([&] { return fake.starts() == 1 && ticks_during_runs.count > 0; }));
  fake.open_gate();
  EXPECT_TRUE(run_until([&] { return fake.runs() == 3; }));

  EXPECT_EQ(fake.starts(), 3);
  EXPECT_FALSE(fake.overlapped());
  EXPECT_EQ(fake.arguments(), (std::vector<std::string>{"-f", "-f", "-f"}));
  g_source_remove(ticker);
  g_source_remove(task);
}

// Drives the worker the way the task does: one advance per main-loop turn.
bool advance_until(FontCacheWorker& worker, const std::function<bool()>& done) {
  return run_until([&] {
    worker.advance();
    return done();
  });
}

TEST(FontCacheWorker, FailedRunsAreDroppedAndTheNextRequestStillRuns) {
  testing::FakeFcCache fake;
  auto [sender, receiver] = make_channel<RefreshRequest>();
  FontCacheWorker worker(std::move(receiver));

  fake.set_exit_status(1);
  sender.send({});
  sender.send({});
  EXPECT_TRUE(advance_until(worker, [&] { return fake.runs() == 2; }));
  EXPECT_FALSE(fake.overlapped());

  {
    // fc-cache cannot be found at all. Its last line written, the second
    // run may still be under way until the worker has reaped it: only then
    // does it take this request, the one to fail.
    const testing::PathWithout no_fc_cache("fc-cache");
    sender.send({});
    ASSERT_TRUE(run_until([&] { return worker.ready(); }));
    worker.advance();
  }
  EXPECT_EQ(fake.starts(), 2);
  fake.set_exit_status(0);
  sender.send({});
  EXPECT_TRUE(advance_until(worker, [&] { return fake.runs() == 3; }));
  EXPECT_EQ(fake.starts(), 3);
}

TEST(FontCacheWorker, EndsWhenTheChannelClosesButFinishesTheRunUnderWay) {
  testing::FakeFcCache fake;
  fake.close_gate();
  auto [sender, receiver] = make_channel<RefreshRequest>();
  FontCacheWorker worker(std::move(receiver));
  EXPECT_FALSE(worker.ready()) << "nothing runs before a request";

  sender.send({});
  ASSERT_TRUE(worker.advance());
  {
    auto closing = std::move(sender);  // the last sender: the channel closes
  }
  EXPECT_FALSE(worker.ready()) << "a run is under way";
  EXPECT_TRUE(worker.advance());

  fake.open_gate();
  EXPECT_TRUE(run_until([&] { return worker.ready(); }));
  EXPECT_EQ(fake.runs(), 1);
  EXPECT_FALSE(worker.advance());
}

}  // namespace
}  // namespace glyphmark
