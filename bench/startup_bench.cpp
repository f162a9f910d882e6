// Start-up as a whole process, from the exec to the first frame that shows
// the list, with the 1,951-family catalogue (the real one's size) and ten
// times that against an empty one; through the desktop launcher against the
// program alone; and the CPU the program (or the launcher) uses once it has
// settled with nothing to do.
//
// What "the first frame with the list" is, seen from outside the program:
// this process watches the X server. Each top-level window the program
// creates gets a Damage object; once one is mapped, at every report of
// drawing into it the lower half of the window's left column (where the list's rows are)
// is read back. Once the program has drawn nothing for a while, that region
// as it finally stands is the list; the figure is the time of the first
// report at which the region already looked so. The web view on the right,
// which loads its page by itself later, is not part of the region.
// Xlib's macros (Success, None, Status) would break cpp-httplib's names.
#include "catalogue_doc.hpp"
#include "servers.hpp"
#include "temp_home.hpp"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
// clang-format on
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace glyphmark;
using Clock = std::chrono::steady_clock;

constexpr const char* CATALOGUE_PATH = "/webfonts/v1/webfonts";
constexpr const char* KEY = "AIzaBenchKey0123456789abcdefghijklmnopq";
// Quiet this long after a frame means the window has settled.
constexpr auto SETTLED = std::chrono::milliseconds(1500);
constexpr auto GIVE_UP = std::chrono::seconds(60);
constexpr int ATTEMPTS = 3;
constexpr int LIST_COLUMN_WIDTH = 180;  // inside the list's 200-pixel minimum
// How long the settled program is watched for the CPU it uses doing nothing.
constexpr auto IDLE_WATCH = std::chrono::seconds(2);
constexpr std::size_t FAMILIES = 1951;
constexpr std::size_t LARGE = 10 * FAMILIES;

int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;  // a window that went away between a report and a read
}

// One loopback service per catalogue size, 0 for the empty catalogue.
struct Catalogues {
  testing::TempHome home;
  std::map<std::size_t, std::unique_ptr<testing::TestServer>> servers;

  Catalogues() {
    for (std::size_t families : {std::size_t{0}, FAMILIES, LARGE}) {
      auto server = testing::TestServer::https({.tcp_nodelay = true});
      server->serve(CATALOGUE_PATH, testing::realistic_catalogue_json(families), 200,
                    "application/json");
      servers[families] = std::move(server);
    }
    setenv("GLYPHMARK_API_KEY", KEY, 1);
    setenv("GLYPHMARK_CSS_URL", "http://127.0.0.1:9", 1);  // nothing listens there
  }
};

Catalogues& catalogues() {
  static Catalogues instance;
  return instance;
}

class Watcher {
 public:
  Watcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSetErrorHandler(ignore_x_errors);
    int error_base = 0;
    if (!XDamageQueryExtension(display_, &damage_event_base_, &error_base)) {
      XCloseDisplay(display_);
      display_ = nullptr;
      return;
    }
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~Watcher() {
    if (display_) XCloseDisplay(display_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool ready() const { return display_ != nullptr; }

  // Drops what an earlier run's windows reported.
  void forget_earlier_events() { XSync(display_, True); }

  // Seconds from `start` to the first frame that shows the list as it
  // settles, or nothing when no such frame came; `mapped` gets the seconds
  // to the window's map.
  std::optional<double> first_list_frame(Clock::time_point start, double& mapped) {
    std::vector<std::pair<Clock::time_point, std::string>> frames;
    // Every top-level window gets its Damage object when it is created, long
    // before the program can draw into it; only the one that maps is watched.
    std::map<Window, Damage> damages;
    Window top = 0;
    Clock::time_point last_frame = start;
    while (Clock::now() - start < GIVE_UP) {
      if (!frames.empty() && Clock::now() - last_frame > SETTLED) break;
      if (!XPending(display_)) {
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, 50);
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      const Clock::time_point now = Clock::now();
      const Window root = DefaultRootWindow(display_);
      if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
          !event.xcreatewindow.override_redirect) {
        damages[event.xcreatewindow.window] =
            XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
      } else if (event.type == MapNotify && !top && event.xmap.event == root &&
                 damages.contains(event.xmap.window)) {
        top = event.xmap.window;
        mapped = std::chrono::duration<double>(now - start).count();
      } else if (event.type == damage_event_base_ + XDamageNotify) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        XDamageSubtract(display_, notify.damage, None, None);
        if (top && notify.drawable == top) {
          frames.emplace_back(now, region(top));
          last_frame = now;
        }
      }
    }
    for (const auto& [window, damage] : damages) XDamageDestroy(display_, damage);
    if (frames.empty()) return std::nullopt;
    const std::string settled = region(top);
    for (const auto& [when, pixels] : frames)
      if (pixels == settled) return std::chrono::duration<double>(when - start).count();
    return std::nullopt;
  }

 private:
  // The lower half of the left column, as the server holds it now.
  std::string region(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    const int width = std::min(LIST_COLUMN_WIDTH, attributes.width);
    const int height = attributes.height / 2;
    XImage* image =
        XGetImage(display_, window, 0, attributes.height - height, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line * height));
    XDestroyImage(image);
    return pixels;
  }

  Display* display_;
  int damage_event_base_ = 0;
};

struct Sample {
  double first_frame = 0;  // seconds
  double mapped = 0;
  double idle_cpu = 0;  // share of one CPU, once settled
};

// User and system CPU time of a process so far, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The fields after the command name, which is in parentheses and may hold
  // spaces; utime and stime are the 14th and 15th of the whole line.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) {
      system = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Started alone, or as the desktop entry starts it: through the launcher.
std::optional<Sample> run_once(Watcher& watcher, bool through_launcher) {
  char* alone[] = {const_cast<char*>(GLYPHMARK_EXE), nullptr};
  char* launched[] = {const_cast<char*>(GLYPHMARK_LAUNCHER), const_cast<char*>(GLYPHMARK_EXE),
                      nullptr};
  char** argv = through_launcher ? launched : alone;
  pid_t pid = 0;
  watcher.forget_earlier_events();
  const Clock::time_point start = Clock::now();
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "bench_startup: cannot start %s\n", argv[0]);
    return std::nullopt;
  }
  Sample sample;
  const std::optional<double> first_frame = watcher.first_list_frame(start, sample.mapped);
  const double busy_before = cpu_seconds(pid);
  const Clock::time_point idle_start = Clock::now();
  std::this_thread::sleep_for(IDLE_WATCH);
  sample.idle_cpu = (cpu_seconds(pid) - busy_before) /
                    std::chrono::duration<double>(Clock::now() - idle_start).count();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!first_frame) {
    std::fprintf(stderr, "bench_startup: a run showed no frame with the list (mapped: %s)\n",
                 sample.mapped > 0 ? "yes" : "no");
    return std::nullopt;
  }
  sample.first_frame = *first_frame;
  return sample;
}

void startup(benchmark::State& state, std::size_t families, bool through_launcher) {
  const testing::TestServer& server = *catalogues().servers.at(families);
  setenv("GLYPHMARK_API_URL", server.base_url().c_str(), 1);
  setenv("CURL_CA_BUNDLE", server.ca_file().c_str(), 1);
  static Watcher watcher;
  if (!watcher.ready()) {
    std::fprintf(stderr, "bench_startup: no X display with the Damage extension\n");
    std::exit(1);
  }
  double mapped_total = 0;
  double idle_total = 0;
  for (auto _ : state) {
    std::optional<Sample> sample;
    // A run on a busy machine may miss its frame; it is tried again rather
    // than counted.
    for (int attempt = 0; attempt < ATTEMPTS && !sample; ++attempt)
      sample = run_once(watcher, through_launcher);
    // Skipping the run would upset the statistics of its repetitions; it is
    // marked instead, and the table leaves it out.
    state.counters["failed"] = sample ? 0 : 1;
    state.SetIterationTime(sample ? sample->first_frame : 0);
    if (sample) {
      mapped_total += sample->mapped;
      idle_total += sample->idle_cpu;
    }
  }
  state.counters["map_ms"] =
      benchmark::Counter(mapped_total * 1000, benchmark::Counter::kAvgIterations);
  state.counters["idle_cpu_percent"] =
      benchmark::Counter(idle_total * 100, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(startup, 1951, FAMILIES, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(startup, 1951_launcher, FAMILIES, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(startup, 19510, LARGE, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(startup, empty, std::size_t{0}, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
