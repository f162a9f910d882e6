#include "store/fc_cache.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "environment.hpp"
#include "fake_fc_cache.hpp"
#include "main_loop.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using testing::FakeFcCache;
using testing::run_until;

// Starts one run and waits, with a bound, for its completion.
Result<int> run_once() {
  std::optional<Result<int>> outcome;
  run_fc_cache([&](Result<int> status) { outcome = std::move(status); });
  EXPECT_FALSE(outcome) << "completion must come from the main loop, not the call";
  EXPECT_TRUE(run_until([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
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

// Opens the fake's gate from the main loop once a run has started.
struct GateOpener {
  FakeFcCache* fake;
  bool opened = false;
};

gboolean open_gate_once_started(gpointer data) noexcept {
  auto* opener = static_cast<GateOpener*>(data);
  if (opener->fake->starts() == 0) return G_SOURCE_CONTINUE;
  opener->fake->open_gate();
  opener->opened = true;
  return G_SOURCE_REMOVE;
}

TEST(RunFcCache, MainLoopKeepsRunningWhileTheChildWorks) {
  // The child ends only after a main-loop source has opened its gate, which
  // it does only once the child has started: the run can complete cleanly
  // only if the loop kept dispatching meanwhile. Should it not, the child
  // gives up with status 2 rather than wait for ever.
  FakeFcCache fake;
  fake.close_gate();
  GateOpener opener{&fake};
  const guint source = g_timeout_add(10, open_gate_once_started, &opener);

  Result<int> status = run_once();

  if (!opener.opened) g_source_remove(source);
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_TRUE(opener.opened);
  EXPECT_EQ(*status, 0) << "the child's gate was never opened";
}

// Our standard input reads the given file for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& path) : saved_(dup(STDIN_FILENO)) {
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << "cannot open " << path;
    // With no standard input at all, open has taken fd 0 itself.
    if (fd > STDIN_FILENO) {
      EXPECT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
      close(fd);
    }
  }
  ~StdinFrom() {
    if (saved_ >= 0) {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    } else {
      close(STDIN_FILENO);
    }
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

std::string own_stream(int fd) {
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

TEST(RunFcCache, ChildSharesOurStandardStreams) {
  FakeFcCache fake;
  // A file of our own as input, so that a child given /dev/null instead shows.
  const std::string input = fake.dir() + "/input";
  testing::write_file(input, "");
  StdinFrom stdin_from(input);

  Result<int> status = run_once();

  ASSERT_TRUE(status.ok()) << status.error().message();
  ASSERT_EQ(*status, 0);
  EXPECT_EQ(fake.streams(), own_stream(STDIN_FILENO) + "\n" + own_stream(STDOUT_FILENO) + "\n" +
                                own_stream(STDERR_FILENO) + "\n");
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
  fake.close_gate();
  int completed = 0;
  run_fc_cache([&](Result<int>) { ++completed; });
  run_fc_cache([&](Result<int>) { ++completed; });
  ASSERT_TRUE(testing::run_until_polled([&] { return fake.starts() == 2; }));
  fake.open_gate();
  ASSERT_TRUE(run_until([&] { return completed == 2; }, std::chrono::seconds(30)));
  EXPECT_EQ(fake.starts(), 2);
  EXPECT_EQ(fake.runs(), 2);
  EXPECT_TRUE(fake.overlapped());
}

}  // namespace
}  // namespace glyphmark
