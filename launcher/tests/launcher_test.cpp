// The launcher as the desktop runs it, against a notification service of the
// test's own on a bus of its own: what it passes through, what it shows, and
// that it is the bare program where there is nobody to show anything to.
#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.hpp"
#include "catalogue_doc.hpp"
#include "environment.hpp"
#include "fake_fc_cache.hpp"
#include "key_watch.hpp"
#include "main_loop.hpp"
#include "notification_stub.hpp"
#include "private_bus.hpp"
#include "program.hpp"
#include "servers.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"
#include "x_display.hpp"

namespace glyphmark {
namespace {

using testing::Ended;
using testing::EnvChanges;
using testing::Notification;
using testing::Program;

constexpr const char* API_KEY = "AIzaSyTestKeyTestKeyTestKeyTestKey12345";
// What the service answers to a key it does not accept.
constexpr const char* REFUSAL = R"({
  "error": {
    "code": 400,
    "message": "API key not valid. Please pass a valid API key.",
    "errors": [{"message": "API key not valid. Please pass a valid API key.",
                "domain": "global", "reason": "badRequest"}],
    "status": "INVALID_ARGUMENT"
  }
})";

std::string without_last_line_feed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// curl's messages say how long a connection took: "after 13 ms".
std::string without_times(std::string text) {
  for (std::size_t at = text.find("after "); at != std::string::npos;
       at = text.find("after ", at + 1)) {
    std::size_t digits = at + 6;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > at + 6 && text.compare(digits, 3, " ms") == 0) text.erase(at + 6, digits - at - 6);
  }
  return text;
}

std::vector<std::string> bodies(const std::vector<Notification>& received) {
  std::vector<std::string> result;
  for (const Notification& notification : received) result.push_back(notification.body);
  return result;
}

// How many of the program's lines the bodies account for: each one shown,
// whole or cut, and each one counted in "… and N more lines".
std::size_t lines_accounted(const std::vector<Notification>& received) {
  std::size_t lines = 0;
  for (const Notification& notification : received) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = notification.body.find('\n', start);
      const std::string line = notification.body.substr(start, end - start);
      const std::string more = "… and ";
      lines += line.rfind(more, 0) == 0 ? std::stoul(line.substr(more.size())) : 1;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return lines;
}

// The launcher with its standard error in a pipe the test reads as it goes,
// to see what has passed through so far, or reads and forgets, or reads only
// later, or closes.
class PipedLauncher {
 public:
  enum class Reader { Reads, Forgets, NotYet, Gone };

  PipedLauncher(const std::vector<std::string>& argv, const EnvChanges& env, Reader reader) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe: " << g_strerror(errno);
      ended_ = true;
      return;
    }
    read_end_ = ends[0];
    // One page, the least a pipe holds, so that what waits in the launcher
    // does not depend on the size the system gives a pipe.
    if (reader == Reader::NotYet) fcntl(read_end_, F_SETPIPE_SZ, 4096);
    if (reader == Reader::Gone) close(std::exchange(read_end_, -1));
    Ref<GSubprocessLauncher> launcher =
        take_ref(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
    g_subprocess_launcher_take_stderr_fd(launcher.get(), ends[1]);
    for (const auto& [name, value] : env) {
      if (value)
        g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value->c_str(), TRUE);
      else
        g_subprocess_launcher_unsetenv(launcher.get(), name.c_str());
    }
    std::vector<const char*> args{GLYPHMARK_LAUNCHER};
    for (const std::string& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GErrorHolder error;
    child_ = take_ref(g_subprocess_launcher_spawnv(launcher.get(), args.data(), error));
    if (!child_) {
      ADD_FAILURE() << "cannot start the launcher: " << error->message;
      ended_ = true;
      return;
    }
    g_subprocess_wait_async(child_.get(), nullptr, on_ended, this);
    keeps_ = reader != Reader::Forgets;
    if (reader == Reader::Reads || reader == Reader::Forgets) read_from_now();
  }
  ~PipedLauncher() {
    if (!ended_) {
      g_subprocess_force_exit(child_.get());
      testing::run_until([this] { return ended_; });
    }
    if (watch_) g_source_remove(watch_);
    if (read_end_ >= 0) close(read_end_);
  }
  PipedLauncher(const PipedLauncher&) = delete;
  PipedLauncher& operator=(const PipedLauncher&) = delete;

  // Reads what passes through whenever the main context runs.
  void read_from_now() {
    g_unix_set_fd_nonblocking(read_end_, TRUE, nullptr);
    watch_ = g_unix_fd_add(read_end_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_err, this);
  }
  // Iterates until `text` has passed through or the launcher has ended.
  bool wait_for_err(const std::string& text) {
    testing::run_until([&] { return err_.find(text) != std::string::npos || (ended_ && !watch_); });
    return err_.find(text) != std::string::npos;
  }
  // Iterates until the launcher has ended, and what it wrote has been read.
  bool wait_for_end() {
    return testing::run_until([this] { return ended_ && !watch_; }, std::chrono::seconds(30));
  }
  const std::string& err() const { return err_; }
  bool ended() const { return ended_; }
  // Its exit status; nothing when it was killed by a signal.
  std::optional<int> status() const {
    if (!child_ || !g_subprocess_get_if_exited(child_.get())) return std::nullopt;
    return g_subprocess_get_exit_status(child_.get());
  }

 private:
  static void on_ended(GObject*, GAsyncResult* result, gpointer self) noexcept {
    auto* launched = static_cast<PipedLauncher*>(self);
    g_subprocess_wait_finish(launched->child_.get(), result, nullptr);
    launched->ended_ = true;
  }
  static gboolean on_err(gint fd, GIOCondition, gpointer self) noexcept {
    auto* launched = static_cast<PipedLauncher*>(self);
    char block[4096];
    for (;;) {
      const ssize_t got = read(fd, block, sizeof block);
      if (got > 0) {
        if (launched->keeps_) launched->err_.append(block, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
      launched->watch_ = 0;
      return G_SOURCE_REMOVE;
    }
  }

  Ref<GSubprocess> child_;
  int read_end_ = -1;
  bool keeps_ = true;
  bool ended_ = false;
  std::string err_;
  guint watch_ = 0;
};

class LauncherTest : public ::testing::Test {
 protected:
  // What every start here shares: this test's home and bus, no key. The
  // bus has no accessibility service, which GTK would ask for.
  EnvChanges env() const {
    return {{"HOME", home_.path()},
            {"NO_AT_BRIDGE", "1"},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"GLYPHMARK_API_KEY", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", bus_.address()}};
  }

  // The launcher running `argv`.
  std::unique_ptr<Program> launch(const std::vector<std::string>& argv, const EnvChanges& env) {
    return std::make_unique<Program>(GLYPHMARK_LAUNCHER, argv, env);
  }

  // A shell script as the program, with `args` as $1...
  std::vector<std::string> shell(const std::string& script, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{"/bin/sh", "-c", script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::string settings_file() const { return home_.path() + "/.config/glyphmark/settings.ini"; }

  // What the stub received after the first `count`.
  std::vector<Notification> received_since(std::size_t count) const {
    const std::vector<Notification>& all = stub_.received();
    return {all.begin() + static_cast<std::ptrdiff_t>(count), all.end()};
  }

  testing::TempHome home_;
  testing::PrivateBus bus_;
  testing::NotificationStub stub_{bus_.address()};
};

// Each start-up failure: the program's own lines on standard error, its
// status, and one notification that stays, with the lines and what to do.
TEST_F(LauncherTest, AStartUpFailureGivesOneNotificationWithWhatToDo) {
  std::unique_ptr<testing::TestServer> server = testing::TestServer::https();
  server->serve("/webfonts/v1/webfonts", REFUSAL, 400, "application/json");
  testing::RefusedPort gone;
  const std::string where = "api-key in the [Google Fonts] group of " + settings_file();
  const struct {
    const char* name;
    std::optional<std::string> settings;  // the settings file, if any
    std::optional<std::string> env_key;   // GLYPHMARK_API_KEY in our environment, if any
    std::string api_url;
    std::string advice;
  } cases[] = {
      {"no key", std::nullopt, std::nullopt, server->base_url(),
       "Put your Google Fonts API key as " + where},
      {"a key the service refuses", std::nullopt, API_KEY, server->base_url(),
       "The service refused the request: check the key, " + where},
      {"a refused key from the file", "[Google Fonts]\napi-key=" + std::string(API_KEY) + "\n",
       std::nullopt, server->base_url(), "Web Fonts Developer API is enabled for it"},
      {"a malformed key", "[Google Fonts]\napi-key=" + std::string(API_KEY).substr(3) + "\n",
       std::nullopt, server->base_url(),
       "Copy your Google Fonts API key again, whole, as " + where},
      {"no network", std::nullopt, API_KEY, gone.base_url("https"),
       "could not reach the Google Fonts service"},
  };
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::remove_tree(home_.path() + "/.config");
    if (c.settings) {
      ASSERT_TRUE(recursively_create(home_.path() + "/.config/glyphmark").ok());
      testing::write_file(settings_file(), *c.settings);
    }
    // In our own environment, so that the launcher has it as a desktop
    // session would give it.
    testing::ScopedEnv key("GLYPHMARK_API_KEY", c.env_key);
    EnvChanges start = env();
    start.erase("GLYPHMARK_API_KEY");
    start["GLYPHMARK_API_URL"] = c.api_url;
    start["CURL_CA_BUNDLE"] = server->ca_file();

    const Ended bare = Program(GLYPHMARK_EXE, {}, start).wait();
    const Ended launched = launch({GLYPHMARK_EXE}, start)->wait();
    ASSERT_TRUE(launched.exited);
    EXPECT_EQ(launched.status, 1);
    EXPECT_EQ(without_times(launched.err), without_times(bare.err));
    EXPECT_EQ(launched.out, bare.out);

    const std::vector<Notification> on_screen = stub_.shown();
    ASSERT_EQ(on_screen.size(), before + 1) << launched.err;
    const Notification shown = on_screen.back();
    before = on_screen.size();
    EXPECT_EQ(shown.app_name, "Glyphmark");
    EXPECT_EQ(shown.summary, "Glyphmark");
    EXPECT_EQ(shown.urgency, 2);
    const std::string lines = without_last_line_feed(launched.err) + "\n";
    ASSERT_EQ(shown.body.substr(0, lines.size()), lines);
    const std::string advice = shown.body.substr(lines.size());
    EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
    EXPECT_NE(advice.find("man glyphmark"), std::string::npos) << advice;
    EXPECT_EQ(advice.find('\n'), std::string::npos) << "one sentence: " << advice;
    EXPECT_EQ(shown.arguments.find(API_KEY), std::string::npos) << shown.arguments;
    EXPECT_EQ(shown.arguments.find(std::string(API_KEY).substr(3)), std::string::npos);
  }
}

// The window driven over AT-SPI as a person would, started from the launcher:
// each action's line reaches the desktop.
TEST_F(LauncherTest, AnInstallThatSucceedsAndOneThatFailsAreShown) {
  const std::string accessibility = testing::session_accessibility_bus();
  ASSERT_FALSE(accessibility.empty()) << "this session has no accessibility bus";
  testing::OwnDisplay display;
  testing::FakeFcCache fc_cache;  // first on PATH
  std::unique_ptr<testing::TestServer> server = testing::TestServer::http();
  server->serve("/abel.ttf", testing::font_file("glyphs of Abel"), 200, "font/ttf");
  server->serve("/webfonts/v1/webfonts",
                testing::small_catalogue_json(
                    {testing::catalogue_family("Abel", "sans-serif",
                                               {{"regular", server->base_url() + "/abel.ttf"}}),
                     testing::catalogue_family("Bitter", "serif",
                                               {{"regular", server->base_url() + "/gone.ttf"}})}),
                200, "application/json");
  ASSERT_TRUE(recursively_create(home_.path() + "/.config/glyphmark").ok());
  testing::write_file(settings_file(), "[Google Fonts]\napi-key=" + std::string(API_KEY) + "\n");
  EnvChanges start = env();
  start["NO_AT_BRIDGE"] = std::nullopt;
  start["AT_SPI_BUS_ADDRESS"] = accessibility;
  start["GLYPHMARK_API_URL"] = server->base_url();
  start["GLYPHMARK_CSS_URL"] = server->base_url();
  start["DISPLAY"] = display.name();
  start["WAYLAND_DISPLAY"] = std::nullopt;
  std::unique_ptr<Program> launched = launch({GLYPHMARK_EXE}, start);
  const testing::WindowId window =
      display.wait_for_window("Glyphmark", [&] { return launched->running(); });
  ASSERT_NE(window, 0u) << launched->wait().err;
  const std::vector<pid_t> below = testing::descendants_of(std::stoi(launched->pid()));
  ASSERT_FALSE(below.empty());
  const std::string program = std::to_string(below.front());
  auto as_user = [&](std::vector<std::string> step) {
    step.insert(step.begin(),
                {GLYPHMARK_SOURCE_DIR "/gtk/tests/support/atspi_user.py", "Glyphmark", program});
    const Ended done = Program("/usr/bin/python3", step,
                               {{"DISPLAY", display.name()}, {"AT_SPI_BUS_ADDRESS", accessibility}})
                           .wait();
    EXPECT_EQ(done.status, 0) << step[3] << ": " << done.err;
  };
  auto shown = [&](const std::string& prefix) {
    return testing::run_until([&] {
      return std::any_of(stub_.received().begin(), stub_.received().end(),
                         [&](const Notification& n) { return n.body.rfind(prefix, 0) == 0; });
    });
  };

  as_user({"select", "0"});
  as_user({"click", "Install"});
  EXPECT_TRUE(shown("Abel installed"));
  as_user({"select", "1"});
  as_user({"click", "Install"});
  EXPECT_TRUE(shown("unable to install font: "));
  display.request_close(window);
  const Ended ended = launched->wait();

  ASSERT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 0) << ended.err;
  const std::vector<std::string> seen = bodies(stub_.received());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Abel installed"), seen.end());
  for (const Notification& notification : stub_.received()) {
    EXPECT_EQ(notification.urgency, 1);
    EXPECT_NE(ended.err.find(notification.body + "\n"), std::string::npos) << notification.body;
    EXPECT_EQ(notification.arguments.find(API_KEY), std::string::npos);
  }
  EXPECT_NE(ended.err.find("Abel installed\n"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("unable to install font: "), std::string::npos) << ended.err;
}

TEST_F(LauncherTest, LinesOfOneBurstShareANotificationAndTheStatusPassesThrough) {
  const std::string gate = home_.path() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  // The second burst waits until the first has been shown.
  std::unique_ptr<Program> launched =
      launch(shell("printf 'out\\n'; printf 'first\\nsecond\\n' >&2; read go < \"$1\"; "
                   "printf 'third <b>&\\n' >&2; exit 3",
                   {gate}),
             env());
  ASSERT_TRUE(testing::run_until([&] { return !stub_.received().empty(); }));
  testing::write_file(gate, "go\n");
  const Ended ended = launched->wait();

  ASSERT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 3);
  EXPECT_EQ(ended.out, "out\n");
  EXPECT_EQ(ended.err, "first\nsecond\nthird <b>&\n");
  EXPECT_EQ(bodies(stub_.received()), (std::vector<std::string>{"first\nsecond", "third <b>&"}));
  for (const Notification& shown : stub_.received()) EXPECT_EQ(shown.urgency, 1);
}

// The launcher's window for one burst: lines within it share a notification.
constexpr std::chrono::milliseconds BURST_WINDOW(300);

// Two writes a little apart, both inside the window. Each trial takes the
// time before the first write is let go and after the second has passed
// through: only when those lie inside the window must the two share a
// notification, so a machine too busy to keep within it cannot fail the
// test, only make it try again.
TEST_F(LauncherTest, TwoWritesInsideTheBurstWindowShareANotification) {
  const std::vector<std::string> gates{home_.path() + "/first", home_.path() + "/second",
                                       home_.path() + "/end"};
  for (const std::string& gate : gates) ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  bool conclusive = false;
  for (int trial = 0; trial < 10 && !conclusive; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::size_t before = stub_.received().size();
    PipedLauncher launched(shell("read go < \"$1\"; printf 'first\\n' >&2; "
                                 "read go < \"$2\"; printf 'second\\n' >&2; read go < \"$3\"",
                                 gates),
                           env(), PipedLauncher::Reader::Reads);
    const auto let_go = std::chrono::steady_clock::now();
    testing::write_file(gates[0], "go\n");
    ASSERT_TRUE(launched.wait_for_err("first\n"));
    // Well after the first, so that a window much shorter than ours shows.
    testing::run_for(BURST_WINDOW / 6);
    testing::write_file(gates[1], "go\n");
    ASSERT_TRUE(launched.wait_for_err("second\n"));
    conclusive = std::chrono::steady_clock::now() - let_go < BURST_WINDOW;
    ASSERT_TRUE(testing::run_until([&] { return stub_.received().size() > before; }));
    if (conclusive) {
      EXPECT_EQ(stub_.received().back().body, "first\nsecond");
    }
    testing::write_file(gates[2], "go\n");
    ASSERT_TRUE(launched.wait_for_end());
  }
  if (!conclusive) GTEST_SKIP() << "the machine never kept within the window";
}

// A process the program leaves behind, as fc-cache is, still writes to its
// standard error after the program has ended; that line is shown too.
TEST_F(LauncherTest, ALineFromAProcessLeftBehindAfterTheEndIsShown) {
  const std::string left = home_.path() + "/left", end = home_.path() + "/end";
  const std::string pid_file = home_.path() + "/pid";
  for (const std::string& gate : {left, end}) ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  PipedLauncher launched(shell("(read go < \"$1\"; printf 'late\\n' >&2) & "
                               "printf '%s' $$ > \"$3\"; read go < \"$2\"",
                               {left, end, pid_file}),
                         env(), PipedLauncher::Reader::Reads);
  std::string pid;
  ASSERT_TRUE(testing::run_until_polled([&] {
    pid = testing::read_file(pid_file).value_or("");
    return !pid.empty();
  }));
  const std::string program = "/proc/" + pid;
  const auto ended = std::chrono::steady_clock::now();
  testing::write_file(end, "go\n");
  ASSERT_TRUE(testing::run_until_polled([&] { return access(program.c_str(), F_OK) != 0; }));
  // fc-cache takes its time: the line comes a second after the end, well
  // inside the launcher's wait and well past a wait much shorter than it.
  testing::run_for(std::chrono::seconds(1));
  testing::write_file(left, "go\n");
  const bool seen = launched.wait_for_err("late\n");
  // The launcher waits two seconds for such output; a machine too busy to
  // write it by then cannot fail the test.
  const bool in_time = std::chrono::steady_clock::now() - ended < std::chrono::seconds(2);
  ASSERT_TRUE(launched.wait_for_end());
  EXPECT_EQ(launched.status(), 0);
  if (in_time) {
    EXPECT_TRUE(seen) << launched.err();
    EXPECT_EQ(bodies(stub_.received()), std::vector<std::string>{"late"});
  }
}

// A program slow to end after its line: the line is shown at once, and the
// notification with what to do takes its place.
TEST_F(LauncherTest, AStartUpFailureShownBeforeTheEndIsReplacedByOneWithWhatToDo) {
  const std::string gate = home_.path() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  std::unique_ptr<Program> launched = launch(
      shell("printf 'home directory not found\\n' >&2; read go < \"$1\"; exit 1", {gate}), env());
  ASSERT_TRUE(testing::run_until([&] { return !stub_.received().empty(); }));
  testing::write_file(gate, "go\n");
  const Ended ended = launched->wait();

  ASSERT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err, "home directory not found\n");
  EXPECT_EQ(stub_.received().size(), 2u);
  const std::vector<Notification> shown = stub_.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].body,
            "home directory not found\nGlyphmark needs a home directory to install fonts into; "
            "see man glyphmark.");
  EXPECT_EQ(shown[0].urgency, 2);
}

TEST_F(LauncherTest, AServiceThatReadsMarkupGetsTheLineEscaped) {
  testing::PrivateBus bus;
  testing::NotificationStub markup_stub(bus.address(), true);
  EnvChanges start = env();
  start["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  const Ended ended = launch(shell("printf 'Serif & <Sans> installed\\n' >&2"), start)->wait();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.err, "Serif & <Sans> installed\n");
  EXPECT_EQ(bodies(markup_stub.received()),
            std::vector<std::string>{"Serif &amp; &lt;Sans&gt; installed"});
}

TEST_F(LauncherTest, WithoutABusOrANotificationServiceItIsTheBareProgram) {
  const std::string runtime = home_.path() + "/runtime";  // no bus socket in it
  ASSERT_TRUE(recursively_create(runtime).ok());
  testing::PrivateBus serviceless;
  const struct {
    const char* name;
    std::optional<std::string> address;
  } cases[] = {
      {"no session bus", std::nullopt},
      {"a session bus that is gone", "unix:path=" + home_.path() + "/gone"},
      {"no notification service", serviceless.address()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvChanges start = env();
    start["DBUS_SESSION_BUS_ADDRESS"] = c.address;
    start["XDG_RUNTIME_DIR"] = runtime;
    const Ended ended =
        launch(shell("printf 'out\\n'; printf 'one\\ntwo\\n' >&2; exit 1"), start)->wait();
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "out\n");
    EXPECT_EQ(ended.err, "one\ntwo\n");
  }
  EXPECT_TRUE(stub_.received().empty());
}

TEST_F(LauncherTest, EndsAsTheProgramEnds) {
  // What a session ends a program with (HUP at logout) is no crash: killed
  // by one, the launcher is too, by the same one, and shows nothing. A
  // signal the launcher gets goes to the program.
  const struct {
    std::string name;
    int number;
  } signals[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
  for (const auto& signal : signals) {
    SCOPED_TRACE(signal.name);
    const std::size_t before = stub_.received().size();
    const Ended killed = launch(shell("kill -" + signal.name + " $$"), env())->wait();
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(stub_.received().size(), before)
        << ::testing::PrintToString(bodies(received_since(before)));

    std::unique_ptr<Program> waiting =
        launch(shell("trap 'echo heard >&2; exit 5' " + signal.name +
                     "; echo waiting >&2; while :; do sleep 1; done"),
               env());
    ASSERT_TRUE(testing::run_until([&] { return stub_.received().size() > before; }));
    ASSERT_EQ(kill(std::stoi(waiting->pid()), signal.number), 0);
    const Ended forwarded = waiting->wait();
    ASSERT_TRUE(forwarded.exited);
    EXPECT_EQ(forwarded.status, 5);
    EXPECT_EQ(forwarded.err, "waiting\nheard\n");
  }

  // No program to start: said on standard error and in a notification.
  const std::size_t before = stub_.received().size();
  const Ended missing = launch({home_.path() + "/no-such-program"}, env())->wait();
  ASSERT_TRUE(missing.exited);
  EXPECT_EQ(missing.status, 127);
  const std::string said = "glyphmark-launcher: Failed to execute child process “" + home_.path() +
                           "/no-such-program” (No such file or directory)";
  EXPECT_EQ(missing.err, said + "\n");
  ASSERT_EQ(stub_.received().size(), before + 1);
  EXPECT_EQ(stub_.received().back().body.rfind(said + "\n", 0), 0u);
  EXPECT_EQ(stub_.received().back().urgency, 2);
}

// A crash: one notification that stays, with the signal, the last lines the
// program printed, how many lines it cut short before them, and where
// everything it printed is. A line shown in a burst of its own before the
// crash came is shown again in it.
TEST_F(LauncherTest, ACrashIsShownWithTheSignalAndTheLastLines) {
  const std::string where =
      "Everything it printed is in the journal (journalctl --user -e), or run glyphmark in a "
      "terminal to see it there.";
  const struct {
    const char* name;
    std::string script;
    std::string signal;
    std::string rest;  // the body after its first line
  } cases[] = {
      {"nothing printed", "kill -SEGV $$", "SIGSEGV", where},
      {"one line", "printf 'one line\\n' >&2; kill -ABRT $$", "SIGABRT",
       "Its last lines:\none line\n" + where},
      {"six lines", "for i in 1 2 3 4 5 6; do printf 'line %s\\n' $i >&2; done; kill -ABRT $$",
       "SIGABRT",
       "Its last lines, after 1 line not shown:\nline 2\nline 3\nline 4\nline 5\nline 6\n" + where},
      {"many lines, the last unfinished",
       "for i in 1 2 3 4 5 6 7 8 9; do printf 'line %s\\n' $i >&2; done; "
       "printf 'unfinished' >&2; kill -KILL $$",
       "SIGKILL",
       "Its last lines, after 5 lines not shown:\nline 6\nline 7\nline 8\nline 9\nunfinished\n" +
           where},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = stub_.received().size();
    const Ended ended = launch(shell("ulimit -c 0; " + c.script), env())->wait();
    EXPECT_FALSE(ended.exited);
    const std::vector<Notification> received = received_since(before);
    ASSERT_FALSE(received.empty());
    const Notification& report = received.back();
    EXPECT_EQ(report.urgency, 2);
    const std::size_t first_line = report.body.find('\n');
    EXPECT_EQ(report.body.substr(0, first_line)
                  .rfind("Glyphmark stopped unexpectedly on signal " + c.signal + " (", 0),
              0u)
        << report.body;
    // Lines shown in a burst before the crash are not left out: only when
    // none was is the count the rows give.
    if (received.size() == 1) {
      EXPECT_EQ(report.body.substr(first_line + 1), c.rest);
    }
    for (auto shown = received.begin(); shown + 1 != received.end(); ++shown) {
      EXPECT_EQ(shown->urgency, 1);
      EXPECT_NE(ended.err.find(shown->body + "\n"), std::string::npos) << shown->body;
    }
  }
}

// However much a program prints, each notification shows a few lines of at
// most a few KiB, says how many more there were, and loses none of them
// from the count.
TEST_F(LauncherTest, EachNotificationIsBoundedAndCountsTheLinesLeftOut) {
  const std::string a_2046(2046, 'a');
  const std::string a_2047(2047, 'a');
  const std::string b_2048(2048, 'b');
  std::string bad_682, replaced_682;  // shown in 2,046 bytes
  for (int i = 0; i < 682; ++i) {
    bad_682 += "\\377";
    replaced_682 += "\uFFFD";
  }
  const struct {
    const char* name;
    std::string script;
    std::size_t lines;
    std::optional<std::string> body;  // when the lines come as one burst
  } cases[] = {
      {"ten thousand lines", "seq 10000 >&2", 10000, std::nullopt},
      {"nine lines", "seq 9 >&2", 9, "1\n2\n3\n4\n5\n6\n7\n8\n… and 1 more line"},
      {"one line of 100,000 bytes", "head -c 100000 /dev/zero | tr '\\0' b >&2; echo >&2", 1,
       b_2048 + "…"},
      {"100,000 bytes without a line feed", "head -c 100000 /dev/zero | tr '\\0' b >&2", 1,
       b_2048 + "…"},
      {"a line that fills the body", "printf '" + a_2046 + "é\\n' >&2", 1, a_2046 + "é"},
      {"a character past the end of the body", "printf '" + a_2047 + "é\\n' >&2", 1, a_2047 + "…"},
      {"a character of four bytes past the end of the body",
       "printf '" + std::string(2045, 'a') + "\U0001F600\\n' >&2", 1, std::string(2045, 'a') + "…"},
      {"lines past the bytes of the body", "printf '" + a_2046 + "\\nnext\\n" + a_2046 + "\\n' >&2",
       3, a_2046 + "\nne…\n… and 1 more line"},
      {"bad bytes that fill the body", "printf 'aa" + bad_682 + "\nnext\n' >&2", 2,
       "aa" + replaced_682 + "\n… and 1 more line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = stub_.received().size();
    const Ended ended = launch(shell(c.script), env())->wait();
    EXPECT_EQ(ended.status, 0);
    const std::vector<Notification> received = received_since(before);
    EXPECT_EQ(lines_accounted(received), c.lines);
    for (const Notification& shown : received) {
      EXPECT_LE(shown.body.size(), 2048u + 64u);
      EXPECT_LE(std::count(shown.body.begin(), shown.body.end(), '\n'), 8);
    }
    if (c.body && received.size() == 1) {
      EXPECT_EQ(received[0].body, *c.body);
    }
  }
}

// Bytes that are not UTF-8 are replaced one by one, and a NUL is shown as
// an escape; what passes through is the program's bytes unchanged.
TEST_F(LauncherTest, BadBytesAreReplacedOneByOneAndANulIsEscaped) {
  const struct {
    const char* name;
    std::string script;
    std::string printed;
    std::string body;
  } cases[] = {
      {"a bad byte among good lines", "printf 'caf\\303\\251\\none \\377 byte\\nend\\n' >&2",
       "caf\xC3\xA9\none \xFF byte\nend\n", "café\none \uFFFD byte\nend"},
      {"a character cut short", "printf 'cut \\303\\n' >&2", "cut \xC3\n", "cut \uFFFD"},
      {"a character in two writes", "printf 'caf\\303' >&2; printf '\\251\\n' >&2", "caf\xC3\xA9\n",
       "café"},
      {"a NUL", "printf 'before \\000 after\\n' >&2", std::string("before \0 after\n", 15),
       "before \\u{0} after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = stub_.received().size();
    PipedLauncher launched(shell(c.script), env(), PipedLauncher::Reader::Reads);
    ASSERT_TRUE(launched.wait_for_end());
    EXPECT_EQ(launched.status(), 0);
    EXPECT_EQ(launched.err(), c.printed);
    ASSERT_EQ(stub_.received().size(), before + 1);
    EXPECT_EQ(stub_.received().back().body, c.body);
  }
}

// A program that keeps printing gets a few notifications at once and then
// one every few seconds, each with the lines gathered meanwhile. It prints
// for longer than ten seconds, so that the second ten are held as the first.
TEST_F(LauncherTest, AStreamOfLinesGivesFewNotificationsAndLosesNoLineFromThem) {
  const auto start = std::chrono::steady_clock::now();
  const Ended ended = launch(shell("i=0; while [ $i -lt 120 ]; do echo \"line $i\" >&2; sleep 0.1; "
                                   "i=$((i + 1)); done"),
                             env())
                          ->wait();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(lines_accounted(stub_.received()), 120u);
  // Three in any ten seconds, and the last one.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  const auto windows = static_cast<std::size_t>((ms + 9999) / 10000);
  EXPECT_LE(stub_.received().size(), 3 * windows + 1)
      << ::testing::PrintToString(bodies(stub_.received()));
}

// Whether nobody reads the launcher's standard error or nobody ever will,
// the program runs to its end at its own pace and every line is shown or
// counted; what the output took is the start of what was printed.
TEST_F(LauncherTest, AStandardErrorNobodyReadsHoldsUpNeitherTheProgramNorTheNotifications) {
  const std::string script = "seq 100000 >&2; exit 7";
  std::string printed;
  for (int line = 1; line <= 100000; ++line) printed += std::to_string(line) + "\n";
  for (auto reader : {PipedLauncher::Reader::NotYet, PipedLauncher::Reader::Gone}) {
    SCOPED_TRACE(reader == PipedLauncher::Reader::Gone ? "gone" : "not read");
    const std::size_t before = stub_.received().size();
    PipedLauncher launched(shell(script), env(), reader);
    ASSERT_TRUE(launched.wait_for_end());
    EXPECT_EQ(launched.status(), 7);
    const std::vector<Notification> received = received_since(before);
    EXPECT_EQ(lines_accounted(received), 100000u);
    if (reader == PipedLauncher::Reader::NotYet) {
      launched.read_from_now();
      ASSERT_TRUE(launched.wait_for_end());
      EXPECT_FALSE(launched.err().empty());
      EXPECT_EQ(printed.compare(0, launched.err().size(), launched.err()), 0);
    }
  }
}

// A reader that comes late, after the program has ended, still gets all
// that waited for it (unless it comes after the launcher's bound for that).
TEST_F(LauncherTest, AnOutputReadLateGetsAllThatWaitedForIt) {
  const std::string end = home_.path() + "/end", pid_file = home_.path() + "/pid";
  ASSERT_EQ(mkfifo(end.c_str(), 0600), 0);
  std::string printed;
  for (int line = 1; line <= 8000; ++line) printed += std::to_string(line) + "\n";
  PipedLauncher launched(
      shell("seq 8000 >&2; read go < \"$1\"; printf '%s' $$ > \"$2\"", {end, pid_file}), env(),
      PipedLauncher::Reader::NotYet);
  const auto let_go = std::chrono::steady_clock::now();
  testing::write_file(end, "go\n");
  std::string pid;
  ASSERT_TRUE(testing::run_until_polled([&] {
    pid = testing::read_file(pid_file).value_or("");
    return !pid.empty() && access(("/proc/" + pid).c_str(), F_OK) != 0;
  }));
  // A launcher that did not wait for its output would end once the last
  // notification has been delivered.
  ASSERT_TRUE(testing::run_until([&] { return !stub_.received().empty(); }));
  testing::run_until([&] { return launched.ended(); }, std::chrono::seconds(1));
  // The launcher gives what waits five seconds from the end.
  const bool in_time = std::chrono::steady_clock::now() - let_go < std::chrono::seconds(5);
  launched.read_from_now();
  ASSERT_TRUE(launched.wait_for_end());
  EXPECT_EQ(launched.status(), 0);
  if (in_time) {
    EXPECT_EQ(launched.err().size(), printed.size());
    EXPECT_TRUE(launched.err() == printed);
  }
}

// The largest resident size any child of this process has had, in KiB.
long largest_child_kib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// 50 MB without a line feed, passed through or left unread: the launcher
// holds what it shows and what waits for its output, not what it was given.
// (Only a growth counts: a larger child before this test hides it, never
// fails it. The test keeps none of it either: a child it forks starts as
// large as the test is.)
TEST_F(LauncherTest, WhatIsHeldStaysSmallWhateverTheProgramPrints) {
  PipedLauncher idle({"/bin/true"}, env(), PipedLauncher::Reader::Forgets);
  ASSERT_TRUE(idle.wait_for_end());
  const long before = largest_child_kib();
  for (auto reader : {PipedLauncher::Reader::Forgets, PipedLauncher::Reader::NotYet}) {
    SCOPED_TRACE(reader == PipedLauncher::Reader::Forgets ? "read" : "not read");
    PipedLauncher launched(shell("head -c 50000000 /dev/zero | tr '\\0' b >&2"), env(), reader);
    ASSERT_TRUE(launched.wait_for_end());
    EXPECT_EQ(launched.status(), 0);
    EXPECT_LT(largest_child_kib() - before, 16 * 1024);
  }
}

}  // namespace
}  // namespace glyphmark
