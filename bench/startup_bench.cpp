// Start-up as a whole process, from the exec to the first frame that shows
// the list, with the 1,951-family catalogue (the real one's size) and ten
// times that against an empty one; through the desktop launcher against the
// program alone; the CPU the program and its WebKit processes use right after
// the first page and once they have settled with nothing to do; and a
// selection made as a person makes it, the Down key in the list, until the
// preview shows the next family's faces, and the same keys in a bare
// GtkListBox of the same names until it shows the selected row.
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
#include "demo_catalogue.hpp"
#include "demo_routes.hpp"
#include "process_cpu.hpp"
#include "servers.hpp"
#include "temp_home.hpp"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
// clang-format on
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace glyphmark;
using bench::CpuShare;
using bench::tree_cpu;
using bench::TreeCpu;
using Clock = std::chrono::steady_clock;

constexpr const char* CATALOGUE_PATH = "/webfonts/v1/webfonts";
constexpr const char* KEY = "AIzaBenchKey0123456789abcdefghijklmnopq";
// Quiet this long after a frame means the window has settled.
constexpr auto SETTLED = std::chrono::milliseconds(1500);
constexpr auto GIVE_UP = std::chrono::seconds(60);
constexpr int ATTEMPTS = 3;
constexpr int LIST_COLUMN_WIDTH = 180;  // inside the list's 200-pixel minimum
constexpr int PREVIEW_SCROLL_BAR = 24;  // wider than the preview's scroll bar
// How long the settled program is watched for the CPU it uses: right after
// the first page has settled, and again from IDLE_AFTER on, doing nothing.
constexpr auto IDLE_WATCH = std::chrono::seconds(2);
constexpr auto IDLE_AFTER = std::chrono::seconds(6);
// Selections timed in each run of the program.
constexpr int SELECTIONS = 5;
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
  }
};

Catalogues& catalogues() {
  static Catalogues instance;
  return instance;
}

// The catalogue with real faces: the demo's list, CSS API and font files on
// one loopback server, for the selection.
struct FacesCatalogue {
  std::unique_ptr<testing::TestServer> server = testing::TestServer::http({.tcp_nodelay = true});

  explicit FacesCatalogue(std::size_t families) {
    Result<demo::DemoCatalogue> real =
        demo::load_manifest(GLYPHMARK_DEMO_MANIFEST, server->base_url());
    if (!real) {
      std::fprintf(stderr, "bench_startup: %s\n", real.error().message().c_str());
      std::exit(1);
    }
    demo::add_routes(std::make_shared<const demo::DemoCatalogue>(
                         demo::synthetic_catalogue(families, server->base_url(), *real)),
                     [this](const std::string& pattern, demo::Handler handler) {
                       server->on_get(pattern, std::move(handler));
                     });
  }
};

FacesCatalogue& faces_catalogue(std::size_t families) {
  static std::map<std::size_t, std::unique_ptr<FacesCatalogue>> built;
  auto& catalogue = built[families];
  if (!catalogue) catalogue = std::make_unique<FacesCatalogue>(families);
  return *catalogue;
}

// Where a frame is looked at: the lower half of the left column, where the
// list's rows are, or the lower right quarter of the window, inside the
// preview (clear of its scroll bar).
enum class Area { List, Preview };

class Watcher {
 public:
  Watcher() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSetErrorHandler(ignore_x_errors);
    int error_base = 0;
    int major = 0, minor = 0;
    if (!XDamageQueryExtension(display_, &damage_event_base_, &error_base) ||
        !XTestQueryExtension(display_, &error_base, &error_base, &major, &minor)) {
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

  // Drops what an earlier run's windows reported, before a new program starts.
  void forget_earlier_windows() {
    for (const auto& [window, damage] : damages_) XDamageDestroy(display_, damage);
    damages_.clear();
    top_ = 0;
    XSync(display_, True);
  }

  // Seconds from `start` to the first frame in which `area` already looked
  // as it does once the window has settled, or nothing when no such frame
  // came. Until the program's window maps, that is waited for first;
  // `mapped` gets the seconds to the map.
  std::optional<double> settled_frame(Clock::time_point start, Area area,
                                      double* mapped = nullptr) {
    return settled_frames(start, {area}, mapped)[0];
  }

  // The same for each of `areas`, watched over the same frames.
  std::vector<std::optional<double>> settled_frames(Clock::time_point start,
                                                    const std::vector<Area>& areas,
                                                    double* mapped = nullptr) {
    // Each frame's time and what each area showed in it.
    std::vector<std::pair<Clock::time_point, std::vector<std::string>>> frames;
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
      // Every top-level window gets its Damage object when it is created,
      // long before the program can draw into it; only the one that maps is
      // watched.
      if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
          !event.xcreatewindow.override_redirect) {
        damages_[event.xcreatewindow.window] =
            XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
      } else if (event.type == MapNotify && !top_ && event.xmap.event == root &&
                 damages_.contains(event.xmap.window)) {
        top_ = event.xmap.window;
        if (mapped) *mapped = std::chrono::duration<double>(now - start).count();
      } else if (event.type == damage_event_base_ + XDamageNotify) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        XDamageSubtract(display_, notify.damage, None, None);
        if (top_ && notify.drawable == top_) {
          frames.emplace_back(now, regions(areas));
          last_frame = now;
        }
      }
    }
    std::vector<std::optional<double>> times(areas.size());
    if (frames.empty()) return times;
    const std::vector<std::string> settled = regions(areas);
    for (std::size_t i = 0; i < areas.size(); ++i) {
      for (const auto& [when, pixels] : frames) {
        if (pixels[i] == settled[i]) {
          times[i] = std::chrono::duration<double>(when - start).count();
          break;
        }
      }
    }
    return times;
  }

  // A click of the first button into the list, half way down its column,
  // as a person's hand gives it.
  void click_list() {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, top_, &attributes)) return;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, top_, DefaultRootWindow(display_), LIST_COLUMN_WIDTH / 2,
                          attributes.height * 3 / 5, &x, &y, &child);
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
  }

  void press(KeySym key) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

 private:
  std::vector<std::string> regions(const std::vector<Area>& areas) {
    std::vector<std::string> pixels;
    for (Area area : areas) pixels.push_back(region(area));
    return pixels;
  }

  std::string region(Area area) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, top_, &attributes)) return {};
    const int height = attributes.height / 2;
    int x = 0, width = std::min(LIST_COLUMN_WIDTH, attributes.width);
    if (area == Area::Preview) {
      x = attributes.width / 2;
      width = attributes.width / 2 - PREVIEW_SCROLL_BAR;
    }
    XImage* image =
        XGetImage(display_, top_, x, attributes.height - height, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line * height));
    XDestroyImage(image);
    return pixels;
  }

  Display* display_;
  int damage_event_base_ = 0;
  std::map<Window, Damage> damages_;
  Window top_ = 0;
};

Watcher& watcher() {
  static Watcher instance;
  if (!instance.ready()) {
    std::fprintf(stderr, "bench_startup: no X display with the Damage and XTEST extensions\n");
    std::exit(1);
  }
  return instance;
}

// A program started with `argv` (the program alone, through the launcher, or
// the bare list), ended when this goes.
class Program {
 public:
  explicit Program(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    watcher().forget_earlier_windows();
    start_ = Clock::now();
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "bench_startup: cannot start %s\n", args[0]);
      pid_ = 0;
    }
  }
  ~Program() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ != 0; }
  pid_t pid() const { return pid_; }
  Clock::time_point start() const { return start_; }

 private:
  pid_t pid_ = 0;
  Clock::time_point start_;
};

struct Sample {
  double first_frame = 0;  // seconds
  double mapped = 0;
  CpuShare after_first_page;  // in the IDLE_WATCH right after the list settled
  CpuShare idle;              // in IDLE_WATCH from IDLE_AFTER after that
};

std::vector<std::string> program_argv(bool through_launcher) {
  if (through_launcher) return {GLYPHMARK_LAUNCHER, GLYPHMARK_EXE};
  return {GLYPHMARK_EXE};
}

// One start of `argv`; the CPU it then uses is watched only with `watch_cpu`.
std::optional<Sample> run_once(const std::vector<std::string>& argv, bool watch_cpu) {
  Program program(argv);
  if (!program.started()) return std::nullopt;
  Sample sample;
  const std::optional<double> first_frame =
      watcher().settled_frame(program.start(), Area::List, &sample.mapped);
  if (!first_frame) {
    std::fprintf(stderr, "bench_startup: a run showed no frame with the list (mapped: %s)\n",
                 sample.mapped > 0 ? "yes" : "no");
    return std::nullopt;
  }
  sample.first_frame = *first_frame;
  if (!watch_cpu) return sample;
  const Clock::time_point settled = Clock::now();
  sample.after_first_page = bench::watch_cpu(program.pid(), IDLE_WATCH);
  std::this_thread::sleep_until(settled + IDLE_AFTER);
  sample.idle = bench::watch_cpu(program.pid(), IDLE_WATCH);
  return sample;
}

void use_catalogue(const testing::TestServer& server, const std::string& css) {
  setenv("GLYPHMARK_API_URL", server.base_url().c_str(), 1);
  setenv("CURL_CA_BUNDLE", server.ca_file().c_str(), 1);
  setenv("GLYPHMARK_CSS_URL", css.c_str(), 1);
}

constexpr const char* NO_CSS = "http://127.0.0.1:9";  // nothing listens there

void add_percent(benchmark::State& state, const char* name, double total, std::size_t runs) {
  state.counters[name] = runs ? 100 * total / static_cast<double>(runs) : 0;
}

// Start-up of `argv`: the program, the program through the launcher, or the
// bare list of the same names.
void startup_of(benchmark::State& state, std::size_t families, const std::vector<std::string>& argv,
                bool watch_cpu) {
  use_catalogue(*catalogues().servers.at(families), NO_CSS);
  double mapped_total = 0;
  CpuShare first_page, idle;
  std::size_t runs = 0;
  for (auto _ : state) {
    std::optional<Sample> sample;
    // A run on a busy machine may miss its frame; it is tried again rather
    // than counted.
    for (int attempt = 0; attempt < ATTEMPTS && !sample; ++attempt)
      sample = run_once(argv, watch_cpu);
    // Skipping the run would upset the statistics of its repetitions; it is
    // marked instead, and the table leaves it out.
    state.counters["failed"] = sample ? 0 : 1;
    state.SetIterationTime(sample ? sample->first_frame : 0);
    if (!sample) continue;
    ++runs;
    mapped_total += sample->mapped;
    first_page.own += sample->after_first_page.own;
    first_page.children += sample->after_first_page.children;
    idle.own += sample->idle.own;
    idle.children += sample->idle.children;
  }
  state.counters["map_ms"] = runs ? 1000 * mapped_total / static_cast<double>(runs) : 0;
  add_percent(state, "first_page_cpu_percent", first_page.own, runs);
  add_percent(state, "first_page_children_cpu_percent", first_page.children, runs);
  add_percent(state, "idle_cpu_percent", idle.own, runs);
  add_percent(state, "idle_children_cpu_percent", idle.children, runs);
}

void startup(benchmark::State& state, std::size_t families, bool through_launcher) {
  startup_of(state, families, program_argv(through_launcher), !through_launcher);
}

// One family name a line, the names of the catalogue of `families` families.
std::string names_file(std::size_t families) {
  const std::string names = catalogues().home.path() + "/names-" + std::to_string(families);
  std::ofstream out(names);
  for (const testing::CatalogueFamily& family : testing::realistic_families(families, ""))
    out << family.family << "\n";
  return names;
}

// The bare list of the same names as the catalogue of `families` families.
void startup_bare_list(benchmark::State& state, std::size_t families) {
  startup_of(state, families, {GLYPHMARK_BARE_LIST, names_file(families)}, false);
}

double median_of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

// A selection as a person makes it: a click puts the list in focus (and
// selects a family), then each Down key selects the next family. Timed from
// the key to the first frame in which the list already looks as it does once
// settled, and, for the program, the same for the preview with the next
// family's faces, which is the figure; a run's figures are the medians of
// its selections. The CPU the program and its WebKit processes spend on a
// selection, from the key until the window has settled, is kept beside it.
void selections(benchmark::State& state, const std::vector<std::string>& argv, bool preview) {
  const std::vector<Area> areas =
      preview ? std::vector<Area>{Area::Preview, Area::List} : std::vector<Area>{Area::List};
  double cpu_total = 0;
  std::size_t timed = 0;
  std::vector<double> list_medians;
  for (auto _ : state) {
    Program program(argv);
    std::vector<double> figures, list_times;
    if (program.started() && watcher().settled_frame(program.start(), Area::List)) {
      watcher().click_list();
      watcher().settled_frame(Clock::now(), areas[0]);
      for (int turn = 0; turn < SELECTIONS; ++turn) {
        const TreeCpu before = tree_cpu(program.pid());
        const Clock::time_point pressed = Clock::now();
        watcher().press(XK_Down);
        const std::vector<std::optional<double>> shown = watcher().settled_frames(pressed, areas);
        if (!shown.front() || !shown.back()) continue;
        figures.push_back(*shown.front());
        list_times.push_back(*shown.back());
        const TreeCpu after = tree_cpu(program.pid());
        cpu_total += after.own + after.children - before.own - before.children;
        ++timed;
      }
    }
    state.counters["failed"] = figures.empty() ? 1 : 0;
    state.SetIterationTime(median_of(figures));
    if (!list_times.empty()) list_medians.push_back(median_of(list_times));
  }
  state.counters["cpu_ms"] = timed ? 1000 * cpu_total / static_cast<double>(timed) : 0;
  double list_total = 0;
  for (double time : list_medians) list_total += time;
  state.counters["list_ms"] =
      list_medians.empty() ? 0 : 1000 * list_total / static_cast<double>(list_medians.size());
}

void selection(benchmark::State& state, std::size_t families) {
  catalogues();  // the key and the home directory
  const FacesCatalogue& faces = faces_catalogue(families);
  use_catalogue(*faces.server, faces.server->base_url());
  selections(state, program_argv(false), true);
}

// The same keys in the bare list of the same names: what GtkListBox itself
// takes to show a selection among that many rows.
void selection_bare_list(benchmark::State& state, std::size_t families) {
  selections(state, {GLYPHMARK_BARE_LIST, names_file(families)}, false);
}

void timed(benchmark::internal::Benchmark* benchmark) {
  benchmark->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

BENCHMARK_CAPTURE(startup, 1951, FAMILIES, false)->Apply(timed);
BENCHMARK_CAPTURE(startup, 1951_launcher, FAMILIES, true)->Apply(timed);
BENCHMARK_CAPTURE(startup, 19510, LARGE, false)->Apply(timed);
BENCHMARK_CAPTURE(startup, empty, std::size_t{0}, false)->Apply(timed);
BENCHMARK_CAPTURE(startup_bare_list, 1951, FAMILIES)->Apply(timed);
BENCHMARK_CAPTURE(startup_bare_list, 19510, LARGE)->Apply(timed);
BENCHMARK_CAPTURE(selection, 1951, FAMILIES)->Apply(timed);
BENCHMARK_CAPTURE(selection, 19510, LARGE)->Apply(timed);
BENCHMARK_CAPTURE(selection_bare_list, 1951, FAMILIES)->Apply(timed);
BENCHMARK_CAPTURE(selection_bare_list, 19510, LARGE)->Apply(timed);

BENCHMARK_MAIN();
