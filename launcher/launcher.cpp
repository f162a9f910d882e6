#include "launcher.hpp"

#include <errno.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "advice.hpp"
#include "base/glib_glue.hpp"
#include "line_burst.hpp"
#include "notifier.hpp"
#include "pass_through.hpp"

namespace glyphmark::launcher {

namespace {

// Lines that come within this time of the first one are one burst: a
// message with its causes, or an install's lines, arrive together.
constexpr guint BURST_MS = 300;
// How long output is still read after the program has ended, while a
// process it left behind (fc-cache) holds it open.
constexpr guint OUTPUT_AFTER_EXIT_MS = 2000;
// How long the last notifications, and the output still waiting to be
// passed through, may take.
constexpr guint NOTIFY_BOUND_MS = 5000;
// At most this many bursts are shown in any such time; the lines that come
// meanwhile wait and are shown together, so that a program that keeps
// printing cannot bury the desktop. The last one and a crash are not held.
constexpr std::size_t RATE_NOTIFICATIONS = 3;
constexpr gint64 RATE_MS = 10000;

std::string settings_file() {
  return std::string(g_get_user_config_dir()) + "/glyphmark/settings.ini";
}

// What a session ends a program with, and the launcher passes on: an ending
// asked for, not a crash.
bool asked_to_stop(int signal) {
  return signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

void remove_source(guint& id) {
  if (id) g_source_remove(id);
  id = 0;
}

class Launch {
 public:
  Launch() : notifier_(session_bus_address()) {
    notifier_.on_idle([this] { quit_when_done(); });
    pass_through_.on_drained([this] { quit_when_done(); });
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;
  ~Launch() {
    for (guint* id : {&output_watch_, &burst_timer_, &after_exit_timer_, &bound_timer_,
                      &signal_watches_[0], &signal_watches_[1], &signal_watches_[2]})
      remove_source(*id);
  }

  Ending run(const char* const* argv);

 private:
  void start_failed(const std::string& message);
  guint rate_wait_ms();
  void end_burst();
  void end_of_output();
  void finish();
  void notify_ending();
  void quit_when_done();
  static gboolean on_output(gint fd, GIOCondition, gpointer self) noexcept;
  static gboolean on_burst_end(gpointer self) noexcept;
  static void on_exited(GObject* source, GAsyncResult* result, gpointer self) noexcept;
  static gboolean on_output_abandoned(gpointer self) noexcept;
  static gboolean on_bound(gpointer self) noexcept;
  template <int Signal>
  static gboolean forward(gpointer self) noexcept;

  FreeablePtr<GMainLoop, g_main_loop_unref> loop_{g_main_loop_new(nullptr, FALSE)};
  Notifier notifier_;
  PassThrough pass_through_{STDERR_FILENO};
  Ref<GSubprocess> child_;
  LineBurst burst_;
  std::deque<gint64> sent_;  // when the last bursts were shown
  std::string last_lines_;   // the last burst notified
  Ending ending_;
  bool exited_ = false, output_done_ = false, finishing_ = false, done_ = false;
  guint output_watch_ = 0, burst_timer_ = 0, after_exit_timer_ = 0, bound_timer_ = 0;
  guint signal_watches_[3] = {};
};

Ending Launch::run(const char* const* argv) {
  GErrorHolder error;
  child_ = take_ref(g_subprocess_newv(
      argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_INHERIT | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      error));
  if (!child_) {
    start_failed(std::string("glyphmark-launcher: ") + error->message);
  } else {
    const int fd =
        g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stderr_pipe(child_.get())));
    g_unix_set_fd_nonblocking(fd, TRUE, nullptr);
    output_watch_ = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_output, this);
    g_subprocess_wait_async(child_.get(), nullptr, on_exited, this);
    // A session that ends signals the launcher; the program is to hear it.
    signal_watches_[0] = g_unix_signal_add(SIGTERM, forward<SIGTERM>, this);
    signal_watches_[1] = g_unix_signal_add(SIGINT, forward<SIGINT>, this);
    signal_watches_[2] = g_unix_signal_add(SIGHUP, forward<SIGHUP>, this);
  }
  // A start that failed may have finished already.
  if (!done_) g_main_loop_run(loop_.get());
  return ending_;
}

void Launch::start_failed(const std::string& message) {
  pass_through_.write(message + "\n");
  ending_ = {127, 0};
  exited_ = output_done_ = true;
  notifier_.notify(message + "\nGlyphmark is not installed whole: install it again.", true);
  finish();
}

gboolean Launch::on_output(gint fd, GIOCondition, gpointer self) noexcept {
  auto* launch = static_cast<Launch*>(self);
  char block[4096];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got > 0) {
      const std::string_view bytes(block, static_cast<std::size_t>(got));
      launch->pass_through_.write(bytes);
      launch->burst_.add(bytes);
      if (!launch->burst_timer_) launch->burst_timer_ = g_timeout_add(BURST_MS, on_burst_end, self);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    launch->output_watch_ = 0;
    launch->end_of_output();
    return G_SOURCE_REMOVE;
  }
}

gboolean Launch::on_burst_end(gpointer self) noexcept {
  auto* launch = static_cast<Launch*>(self);
  const guint wait = launch->rate_wait_ms();
  launch->burst_timer_ = wait ? g_timeout_add(wait, on_burst_end, self) : 0;
  if (!wait) launch->end_burst();
  return G_SOURCE_REMOVE;
}

guint Launch::rate_wait_ms() {
  if (sent_.size() < RATE_NOTIFICATIONS) return 0;
  const gint64 since_ms = (g_get_monotonic_time() - sent_.front()) / 1000;
  return since_ms >= RATE_MS ? 0 : static_cast<guint>(RATE_MS - since_ms);
}

void Launch::end_burst() {
  std::string lines = burst_.take(false);
  if (lines.empty()) return;
  sent_.push_back(g_get_monotonic_time());
  if (sent_.size() > RATE_NOTIFICATIONS) sent_.pop_front();
  last_lines_ = lines;
  notifier_.notify(std::move(lines), false);
}

void Launch::end_of_output() {
  output_done_ = true;
  if (exited_) finish();
}

void Launch::on_exited(GObject*, GAsyncResult* result, gpointer self) noexcept {
  auto* launch = static_cast<Launch*>(self);
  GSubprocess* child = launch->child_.get();
  g_subprocess_wait_finish(child, result, nullptr);
  launch->exited_ = true;
  if (g_subprocess_get_if_exited(child))
    launch->ending_ = {g_subprocess_get_exit_status(child), 0};
  else
    launch->ending_ = {128 + g_subprocess_get_term_sig(child), g_subprocess_get_term_sig(child)};
  if (launch->output_done_) return launch->finish();
  launch->after_exit_timer_ = g_timeout_add(OUTPUT_AFTER_EXIT_MS, on_output_abandoned, self);
}

gboolean Launch::on_output_abandoned(gpointer self) noexcept {
  auto* launch = static_cast<Launch*>(self);
  launch->after_exit_timer_ = 0;
  remove_source(launch->output_watch_);
  launch->end_of_output();
  return G_SOURCE_REMOVE;
}

void Launch::finish() {
  remove_source(burst_timer_);
  remove_source(after_exit_timer_);
  notify_ending();
  finishing_ = true;
  bound_timer_ = g_timeout_add(NOTIFY_BOUND_MS, on_bound, this);
  quit_when_done();
}

void Launch::notify_ending() {
  if (ending_.signal && !asked_to_stop(ending_.signal)) {
    // What it printed last is in the report, and the lines of the burst it
    // cut short that are not among them are counted.
    const LineBurst::Last last = burst_.take_last();
    return notifier_.notify(crash_report(ending_.signal, last.lines, last.left_out), true);
  }
  std::string lines = burst_.take(true);
  if (ending_.signal == 0 && ending_.status == 1) {
    // Status 1 is a start-up failure: the program's line and what to do, in
    // one notification that stays. When the line has been shown already
    // (the program took long to end), this one takes its place.
    const bool shown = lines.empty() && !last_lines_.empty();
    if (shown) lines = last_lines_;
    const std::string advice = what_to_do(lines, settings_file());
    notifier_.notify(lines.empty() ? advice : lines + "\n" + advice, true, shown);
  } else if (!lines.empty()) {
    notifier_.notify(std::move(lines), false);
  }
}

void Launch::quit_when_done() {
  if (!finishing_ || !notifier_.idle() || !pass_through_.drained()) return;
  done_ = true;
  g_main_loop_quit(loop_.get());
}

gboolean Launch::on_bound(gpointer self) noexcept {
  auto* launch = static_cast<Launch*>(self);
  launch->bound_timer_ = 0;
  g_main_loop_quit(launch->loop_.get());
  return G_SOURCE_REMOVE;
}

template <int Signal>
gboolean Launch::forward(gpointer self) noexcept {
  auto* launch = static_cast<Launch*>(self);
  if (!launch->exited_) g_subprocess_send_signal(launch->child_.get(), Signal);
  return G_SOURCE_CONTINUE;
}

}  // namespace

Ending launch(const char* const* argv) {
  Launch launch;
  return launch.run(argv);
}

}  // namespace glyphmark::launcher
