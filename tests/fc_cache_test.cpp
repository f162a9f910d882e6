#include "fc_cache.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_fc_cache.hpp"
#include "servers.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using testing::FakeFcCache;

gboolean set_flag(gpointer flag) noexcept {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

// Iterates the default main context until `done` holds or a generous bound
// has passed; returns done().
bool run_until(const std::function<bool()>& done) {
  bool expired = false;
  guint timer = g_timeout_add_seconds(30, set_flag, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

// Starts one run and waits, with a bound, for its completion.
Result<int> run_once() {
  std::optional<Result<int>> outcome;
  run_fc_cache([&](Result<int> status) { outcome = std::move(status); });
  EXPECT_FALSE(outcome) << "completion must come from the main loop, not the call";
  EXPECT_TRUE(run_until([&] { return outcome.has_value(); }));
  return outcome.value_or(Error("no completion"));
}

TEST(RunFcCache, RunsFcCacheWithForceAndReportsTheExitStatus) {
  for (int exit_status : {0, 1, 3}) {
    SCOPED_TRACE(exit_status);
    FakeFcCache fake;
    fake.set_exit_status(exit_status);
    Result<int> status = run_once();
    ASSERT_TRUE(status.ok()) << status.error().message();
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), exit_status);
    EXPECT_EQ(fake.arguments(), std::vector<std::string>{"-f"});
    EXPECT_EQ(fake.runs(), 1);
  }
}

// Counts the ticks of a repeating timer that find the child started but not
// yet ended.
struct Ticks {
  const FakeFcCache& fake;
  int while_running = 0;
};

gboolean tick(gpointer data) noexcept {
  auto* ticks = static_cast<Ticks*>(data);
  if (ticks->fake.starts() == 1 && ticks->fake.runs() == 0) ++ticks->while_running;
  return G_SOURCE_CONTINUE;
}

TEST(RunFcCache, MainLoopKeepsRunningWhileTheChildWorks) {
  FakeFcCache fake;
  fake.set_sleep("1");
  Ticks ticks{fake};
  guint ticker = g_timeout_add(20, tick, &ticks);
  Result<int> status = run_once();
  g_source_remove(ticker);
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_EQ(*status, 0);
  EXPECT_GT(ticks.while_running, 1);
}

TEST(RunFcCache, MissingFcCacheCompletesWithAnError) {
  std::string empty_dir = testing::make_temp_dir();
  {
    testing::ScopedEnv path("PATH", empty_dir);
    Result<int> status = run_once();
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message(), "") << "the start failure should say why";
  }
  testing::remove_tree(empty_dir);
}

// Starting runs without waiting lets them overlap; the stand-in must notice,
// or tests that rely on it to prove runs are serialised would pass vacuously.
TEST(FakeFcCache, NoticesOverlappingRuns) {
  FakeFcCache fake;
  fake.set_sleep("0.5");
  int completed = 0;
  run_fc_cache([&](Result<int>) { ++completed; });
  run_fc_cache([&](Result<int>) { ++completed; });
  ASSERT_TRUE(run_until([&] { return completed == 2; }));
  EXPECT_EQ(fake.starts(), 2);
  EXPECT_EQ(fake.runs(), 2);
  EXPECT_TRUE(fake.overlapped());
}

}  // namespace
}  // namespace glyphmark
