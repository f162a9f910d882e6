// The front end's actions on a shown window of 1,951 families (the real
// catalogue's size) and of ten times that, each beside the floor it competes
// with: the filter against the list's own pass that only sets each row's
// visibility to the filter's result, the re-sort against fetching the same
// order and rebuilding a bare GtkListBox of the same rows in a shown window
// of the same size, the preview after a selection (real faces) against a bare
// web view loading the same page; the CPU the program and its WebKit
// processes use after a preview page that overflows its view against one
// that fits; and the heap that one list row costs.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bare_list_window.hpp"
#include "catalogue_doc.hpp"
#include "channel.hpp"
#include "demo_catalogue.hpp"
#include "demo_routes.hpp"
#include "heap.hpp"
#include "main_loop.hpp"
#include "process_cpu.hpp"
#include "servers.hpp"
#include "service/html.hpp"
#include "service/obtain.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"
#include "ui/app.hpp"

namespace {

using namespace glyphmark;
using Clock = std::chrono::steady_clock;

constexpr const char* CATALOGUE_PATH = "/webfonts/v1/webfonts";
constexpr const char* KEY = "AIzaBenchKey0123456789abcdefghijklmnopq";
constexpr std::size_t FAMILIES = 1951;
constexpr std::size_t LARGE = 10 * FAMILIES;
// One family in this many has every file on disk.
constexpr std::size_t INSTALLED_EVERY = 7;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void abort_with(const std::string& message) {
  std::fprintf(stderr, "bench_ui: %s\n", message.c_str());
  std::exit(1);
}

// The CSS API and the font files with real faces (the demo's) for the
// families of the real catalogue's size, or an empty stylesheet.
class Faces {
 public:
  Faces() {
    Result<demo::DemoCatalogue> real = demo::load_manifest(GLYPHMARK_DEMO_MANIFEST, base_url());
    if (!real) abort_with(real.error().message());
    catalogue_ = std::make_shared<const demo::DemoCatalogue>(
        demo::synthetic_catalogue(FAMILIES, base_url(), *real));
    demo::add_routes(catalogue_, [this](const std::string& pattern, demo::Handler handler) {
      if (pattern == demo::CSS_PATH) {
        server_->on_get(
            pattern, [this, handler](const httplib::Request& request, httplib::Response& response) {
              if (empty_stylesheet_)
                response.set_content("", "text/css");
              else
                handler(request, response);
            });
      } else if (pattern == demo::FILES_PATTERN) {
        server_->on_get(pattern, std::move(handler));
      }
    });
  }

  std::string base_url() const { return server_->base_url(); }
  void serve_empty_stylesheet(bool empty) { empty_stylesheet_ = empty; }

  // `count` families, the first of them those whose faces are served.
  std::vector<testing::CatalogueFamily> families(std::size_t count) const {
    return count == FAMILIES ? catalogue_->families
                             : testing::realistic_families(count, base_url());
  }

 private:
  std::unique_ptr<testing::TestServer> server_ = testing::TestServer::http({.tcp_nodelay = true});
  std::shared_ptr<const demo::DemoCatalogue> catalogue_;
  std::atomic<bool> empty_stylesheet_ = false;
};

Faces& faces() {
  static Faces instance;
  return instance;
}

// The window as start-up shows it, with the catalogue of `families` families
// served in trending order and the same families reversed in alpha order.
class Scene {
 public:
  explicit Scene(std::size_t families) {
    const std::vector<testing::CatalogueFamily> listed = faces().families(families);
    const std::vector<testing::CatalogueFamily> reversed(listed.rbegin(), listed.rend());
    api_->on_get(CATALOGUE_PATH, [trending = testing::realistic_catalogue_json(listed),
                                  alpha = testing::realistic_catalogue_json(reversed)](
                                     const httplib::Request& request, httplib::Response& response) {
      const bool is_alpha = request.get_param_value("sort") == "alpha";
      response.set_content(is_alpha ? alpha : trending, "application/json");
    });
    Service service{api_->base_url(), std::string(KEY), {api_->ca_file()}};
    Result<FontsList> catalogue = obtain(Sorting::Trending, service);
    if (!catalogue) abort_with(catalogue.error().message());
    put_some_on_disk(*catalogue);
    auto [sender, receiver] = make_channel<Event>();
    events_.emplace(std::move(receiver));
    app_.emplace(App::create(std::move(catalogue).value(), home_.font_dir(), std::move(sender),
                             std::move(service), faces().base_url()));
    g_signal_connect(app_->main.view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    gtk_widget_show_all(app_->window.as<GtkWidget>());
    gtk_widget_hide(app_->header.install.as<GtkWidget>());
    gtk_widget_hide(app_->header.uninstall.as<GtkWidget>());
    GdkFrameClock* clock = gtk_widget_get_frame_clock(app_->window.as<GtkWidget>());
    g_signal_connect(clock, "before-paint", G_CALLBACK(on_frame_start), this);
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), this);
    // The sample text arrives from an idle callback, and the first page load
    // starts the web process: neither belongs in a figure.
    glyphmark::testing::run_for(std::chrono::milliseconds(500));
    webkit_web_view_load_html(app_->main.view.get(), "", nullptr);
    wait_for_load(0);
    settle();
  }

  App& app() { return *app_; }

  // How long GTK worked on the last frame it painted, from its first phase
  // to the end of its paint: the wait for the frame clock's tick is not in it.
  double frame_work() const { return frame_work_; }

  // Lets GTK paint the window once more, with whatever is pending.
  void settle() {
    const int paints = paints_;
    gtk_widget_queue_draw(app_->window.as<GtkWidget>());
    glyphmark::testing::run_until([&] { return paints_ > paints; }, std::chrono::seconds(20));
  }

  // Runs the main loop until the web view has finished one more page load.
  void wait_for_load(int loads) {
    glyphmark::testing::run_until([&] { return loads_ > loads; }, std::chrono::seconds(20));
  }
  int loads() const { return loads_; }

  void set_controls(int category, const std::string& search, bool show_installed) {
    gtk_combo_box_set_active(app_->main.categories.as<GtkComboBox>(), category);
    gtk_entry_set_text(app_->main.search.as<GtkEntry>(), search.c_str());
    gtk_toggle_button_set_active(app_->header.show_installed.as<GtkToggleButton>(), show_installed);
  }

  // Through the list's own pass: showing rows one by one in row order after
  // a search hid them all takes minutes at 19,510 rows.
  void set_every_row(bool visible) {
    const FontList& list = *app_->main.fonts;
    list.set_visibility(std::vector<bool>(list.fonts.size(), visible));
    settle();
  }

  std::vector<bool> visibility() const {
    std::vector<bool> visible;
    for (const FontRow& row : app_->main.fonts->fonts)
      visible.push_back(gtk_widget_get_visible(row.container.as<GtkWidget>()));
    return visible;
  }

 private:
  void put_some_on_disk(const FontsList& catalogue) {
    if (!recursively_create(home_.font_dir())) abort_with("cannot create the font directory");
    for (std::size_t i = 0; i < catalogue.items.size(); i += INSTALLED_EVERY) {
      const Font& font = catalogue.items[i];
      for (const auto [variant, address] : font.files)
        glyphmark::testing::write_file(
            get_font_path(home_.font_dir(), font.family, variant, address), "");
    }
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept {
    if (event == WEBKIT_LOAD_FINISHED) ++static_cast<Scene*>(self)->loads_;
  }
  static void on_frame_start(GdkFrameClock*, gpointer self) noexcept {
    static_cast<Scene*>(self)->frame_start_ = Clock::now();
  }
  static void on_after_paint(GdkFrameClock*, gpointer self) noexcept {
    Scene& scene = *static_cast<Scene*>(self);
    ++scene.paints_;
    scene.frame_work_ = seconds_since(scene.frame_start_);
  }

  testing::TempHome home_;
  std::unique_ptr<testing::TestServer> api_ = testing::TestServer::https({.tcp_nodelay = true});
  std::optional<Receiver<Event>> events_;
  std::optional<App> app_;
  int paints_ = 0;
  Clock::time_point frame_start_;
  double frame_work_ = 0;  // seconds, of the last frame
  int loads_ = 0;
};

// Built on first use and kept: the large window takes seconds to build.
std::map<std::size_t, std::unique_ptr<Scene>> scenes;

Scene& scene_of(std::size_t families) {
  auto& built = scenes[families];
  if (!built) built = std::make_unique<Scene>(families);
  return *built;
}

std::size_t families_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

// The filter's cases: the category entry, the search text, "Installed".
struct FilterCase {
  int category;
  const char* search;
  bool show_installed;
  bool from_hidden = false;  // every row hidden before the pass, not shown
};
constexpr FilterCase INSTALLED_OFF{0, "", false};
constexpr FilterCase SEARCH{0, "an", true};
constexpr FilterCase CATEGORY{1, "", true};
constexpr FilterCase HIDE_ALL{0, "no family has this", true};
constexpr FilterCase BACK_TO_ALL{0, "", true, true};

// Times one pass over rows that all start visible (or all hidden) and
// painted: the call and the work of the next frame, which shows its result;
// that is what a person waits for. The call's own time is kept beside it.
template <class Pass>
void time_passes(benchmark::State& state, Scene& scene, FilterCase filter_case, Pass pass) {
  double calls = 0;
  for (auto _ : state) {
    scene.set_every_row(!filter_case.from_hidden);
    const Clock::time_point start = Clock::now();
    pass();
    const double call = seconds_since(start);
    calls += call;
    scene.settle();
    state.SetIterationTime(call + scene.frame_work());
  }
  state.counters["call_ms"] = benchmark::Counter(calls * 1000, benchmark::Counter::kAvgIterations);
}

void filter(benchmark::State& state, FilterCase filter_case) {
  Scene& scene = scene_of(families_of(state));
  scene.set_controls(filter_case.category, filter_case.search, filter_case.show_installed);
  time_passes(state, scene, filter_case, [&] { scene.app().filter_categories(); });
}

// Sets each row's visibility to what the filter decides, through the list's
// own pass (in the order it picks), and nothing else.
void filter_floor(benchmark::State& state, FilterCase filter_case) {
  Scene& scene = scene_of(families_of(state));
  scene.set_controls(filter_case.category, filter_case.search, filter_case.show_installed);
  scene.app().filter_categories();
  const std::vector<bool> result = scene.visibility();
  const FontList& list = *scene.app().main.fonts;
  time_passes(state, scene, filter_case, [&] { list.set_visibility(result); });
}

Sorting other_order(std::int64_t iteration) {
  return iteration % 2 == 0 ? Sorting::Alpha : Sorting::Trending;
}

// The whole re-sort until the window has painted its result, from a list
// that the filter left whole or (with `hidden`) with every row hidden.
void sort(benchmark::State& state, bool hidden) {
  Scene& scene = scene_of(families_of(state));
  scene.set_controls(0, hidden ? HIDE_ALL.search : "", true);
  scene.app().filter_categories();
  std::int64_t iteration = 0;
  double calls = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    scene.app().sort(other_order(iteration++));
    calls += seconds_since(start);
    scene.settle();
    state.SetIterationTime(seconds_since(start));
  }
  state.counters["call_ms"] = benchmark::Counter(calls * 1000, benchmark::Counter::kAvgIterations);
  scene.set_controls(0, "", true);
  scene.app().sort(Sorting::Trending);
}

// The same fetch, and the same rows built into a list that is not shown.
void sort_unshown(benchmark::State& state) {
  const Service& service = scene_of(families_of(state)).app().service;
  std::int64_t iteration = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<FontsList> fetched = obtain(other_order(iteration++), service);
    std::shared_ptr<FontList> list = FontList::create(fetched->items);
    state.SetIterationTime(seconds_since(start));
    list.reset();
  }
}

// Heap per row of the shown list, painted.
void row_memory(benchmark::State& state) {
  Scene& scene = scene_of(FAMILIES);
  scene.set_controls(0, "", true);
  FontList& list = *scene.app().main.fonts;
  const std::vector<Font>& items = scene.app().fonts_archive.items;
  const std::vector<Font> none;
  double per_row = 0;
  for (auto _ : state) {
    list.update(none);
    scene.settle();
    const std::size_t before = bench::heap_in_use();
    list.update(items);
    scene.settle();
    const std::size_t after = bench::heap_in_use();
    per_row = (static_cast<double>(after) - static_cast<double>(before)) /
              static_cast<double>(items.size());
  }
  state.counters["heap_per_row"] = per_row;
}

// Rows to preview, each family once, in the real catalogue's spread of
// styles: most families have a single file (the median family has one),
// fewer have two, four, nine or eighteen.
class PreviewRows {
 public:
  explicit PreviewRows(const std::vector<FontRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) by_styles_[rows[i].variants.size()].push_back(i);
  }

  std::uint64_t next() {
    static constexpr std::size_t SPREAD[] = {1, 1, 1, 1, 1, 1, 2, 4, 9, 18};
    return next_with(SPREAD[turn_++ % std::size(SPREAD)]);
  }

  // A family of `styles` styles not previewed before.
  std::uint64_t next_with(std::size_t styles) {
    std::vector<std::size_t>& rows = by_styles_[styles];
    if (rows.empty()) abort_with("no family left to preview");
    const std::size_t row = rows.back();
    rows.pop_back();
    return row;
  }

 private:
  std::map<std::size_t, std::vector<std::size_t>> by_styles_;
  std::size_t turn_ = 0;
};

PreviewRows& preview_rows() {
  static PreviewRows rows(scene_of(FAMILIES).app().main.fonts->fonts);
  return rows;
}

// From the selection until the web view has finished loading the page, its
// faces fetched. Each run previews a family not previewed before, as the web
// view would otherwise answer from its cache.
void preview(benchmark::State& state, bool empty_stylesheet) {
  Scene& scene = scene_of(FAMILIES);
  faces().serve_empty_stylesheet(empty_stylesheet);
  double calls = 0;
  for (auto _ : state) {
    const std::uint64_t row = preview_rows().next();
    const int loads = scene.loads();
    const Clock::time_point start = Clock::now();
    scene.app().select_row(row);
    calls += seconds_since(start);
    scene.wait_for_load(loads);
    state.SetIterationTime(seconds_since(start));
  }
  faces().serve_empty_stylesheet(false);
  state.counters["call_ms"] = benchmark::Counter(calls * 1000, benchmark::Counter::kAvgIterations);
}

void preview_floor(benchmark::State& state) {
  Scene& scene = scene_of(FAMILIES);
  WebKitWebView* view = scene.app().main.view.get();
  for (auto _ : state) {
    const int loads = scene.loads();
    const Clock::time_point start = Clock::now();
    webkit_web_view_load_html(view, "<!DOCTYPE html><html><body></body></html>", nullptr);
    scene.wait_for_load(loads);
    state.SetIterationTime(seconds_since(start));
  }
}

// Not a floor but a pointer to where the time goes: a bare page that links a
// stylesheet not fetched before from the same server, as the preview does.
void bare_page_with_stylesheet(benchmark::State& state) {
  Scene& scene = scene_of(FAMILIES);
  WebKitWebView* view = scene.app().main.view.get();
  faces().serve_empty_stylesheet(true);
  static int page = 0;
  for (auto _ : state) {
    const std::string html = "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"" +
                             scene.app().css_base + "/css?family=Bare" + std::to_string(++page) +
                             "\"></head><body></body></html>";
    const int loads = scene.loads();
    const Clock::time_point start = Clock::now();
    webkit_web_view_load_html(view, html.c_str(), nullptr);
    scene.wait_for_load(loads);
    state.SetIterationTime(seconds_since(start));
  }
  faces().serve_empty_stylesheet(false);
}

// The preview page of a row, as the selection builds it.
std::string preview_page(Scene& scene, const FontRow& font) {
  std::string page;
  const double size = gtk_spin_button_get_value(scene.app().header.font_size.get());
  generate(font.family, font.variants, SAMPLE_TEXT, size, false, scene.app().css_base,
           [&](const std::string& document) { page = document; });
  return page;
}

// A bare web view in a window of its own, as large as the program's preview.
class BareView {
 public:
  explicit BareView(Scene& scene) {
    GtkWidget* ours = as<GtkWidget>(scene.app().main.view.get());
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(as<GtkWindow>(window_), gtk_widget_get_allocated_width(ours),
                                gtk_widget_get_allocated_height(ours));
    view_ = as<WebKitWebView>(webkit_web_view_new());
    gtk_container_add(as<GtkContainer>(window_), as<GtkWidget>(view_));
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    gtk_widget_show_all(window_);
    load("");  // the first load of a view starts its web process
  }
  ~BareView() { gtk_widget_destroy(window_); }
  BareView(const BareView&) = delete;
  BareView& operator=(const BareView&) = delete;

  void load(const std::string& page) {
    const int loads = loads_;
    webkit_web_view_load_html(view_, page.c_str(), nullptr);
    glyphmark::testing::run_until([&] { return loads_ > loads; }, std::chrono::seconds(20));
  }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept {
    if (event == WEBKIT_LOAD_FINISHED) ++static_cast<BareView*>(self)->loads_;
  }

  GtkWidget* window_;
  WebKitWebView* view_;
  int loads_ = 0;
};

// The same page as a selection loads, for a family not previewed before,
// loaded into a bare web view of the same size with the same web context:
// what WebKit alone needs for it.
void preview_bare_view(benchmark::State& state) {
  Scene& scene = scene_of(FAMILIES);
  static BareView bare(scene);
  for (auto _ : state) {
    const std::string page =
        preview_page(scene, scene.app().main.fonts->fonts[preview_rows().next()]);
    const Clock::time_point start = Clock::now();
    bare.load(page);
    state.SetIterationTime(seconds_since(start));
  }
}

// What the program and its WebKit processes use in the seconds after a
// selection's page has loaded: one with 18 styles, taller than the view, or
// one with a single style, which fits. The main loop runs meanwhile, as the
// program's does.
constexpr auto AFTER_PAGE = std::chrono::seconds(3);

void preview_cpu(benchmark::State& state, std::size_t styles) {
  Scene& scene = scene_of(FAMILIES);
  bench::CpuShare total;
  for (auto _ : state) {
    const int loads = scene.loads();
    const Clock::time_point start = Clock::now();
    scene.app().select_row(preview_rows().next_with(styles));
    scene.wait_for_load(loads);
    state.SetIterationTime(seconds_since(start));
    const bench::TreeCpu before = bench::tree_cpu(getpid());
    const Clock::time_point watched = Clock::now();
    glyphmark::testing::run_for(AFTER_PAGE);
    const bench::CpuShare share =
        bench::share_between(before, bench::tree_cpu(getpid()), Clock::now() - watched);
    total.own += share.own;
    total.children += share.children;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ui_cpu_percent"] = 100 * total.own / runs;
  state.counters["webkit_cpu_percent"] = 100 * total.children / runs;
}

void count_paint(GdkFrameClock*, gpointer paints) noexcept {
  ++*static_cast<int*>(paints);
}

// A bare GtkListBox of the same rows in a shown window of the program's
// size, rebuilt as the program rebuilds its list: out of the window, the old
// rows destroyed from the last, one shown label in a shown row per family,
// back into the window.
class BareList {
 public:
  BareList() {
    list_ = g_object_ref_sink(gtk_list_box_new());
    window_ = bench::new_bare_window(list_);
    gtk_widget_show_all(window_);
    g_signal_connect(gtk_widget_get_frame_clock(window_), "after-paint", G_CALLBACK(count_paint),
                     &paints_);
  }
  ~BareList() {
    gtk_widget_destroy(window_);
    g_object_unref(list_);
  }
  BareList(const BareList&) = delete;
  BareList& operator=(const BareList&) = delete;

  // Rebuilds the list and waits until the window has painted it.
  void rebuild(const std::vector<Font>& items) {
    GtkContainer* parent = as<GtkContainer>(gtk_widget_get_parent(list_));
    gtk_container_remove(parent, list_);
    GList* children = gtk_container_get_children(as<GtkContainer>(list_));
    for (GList* child = g_list_last(children); child; child = child->prev)
      gtk_widget_destroy(as<GtkWidget>(child->data));
    g_list_free(children);
    for (const Font& font : items)
      gtk_list_box_insert(as<GtkListBox>(list_), bench::new_bare_row(font.family), -1);
    gtk_container_add(parent, list_);
    const int paints = paints_;
    gtk_widget_queue_draw(window_);
    glyphmark::testing::run_until([&] { return paints_ > paints; }, std::chrono::seconds(60));
  }

 private:
  GtkWidget* window_;
  GtkWidget* list_;
  int paints_ = 0;
};

// The same fetch, and a bare list of the same rows rebuilt in a shown
// window of the same size until it has painted.
void sort_floor(benchmark::State& state) {
  const Service& service = scene_of(families_of(state)).app().service;
  static std::map<std::size_t, std::unique_ptr<BareList>> bare;
  std::unique_ptr<BareList>& list = bare[families_of(state)];
  std::int64_t iteration = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<FontsList> fetched = obtain(other_order(iteration++), service);
    if (!list) list = std::make_unique<BareList>();
    list->rebuild(fetched->items);
    state.SetIterationTime(seconds_since(start));
  }
}

// Where start-up's time goes, in process: a new application object built from
// the catalogue (or from an empty one, for 0 families), shown, until its
// first paint.
void startup_in_process(benchmark::State& state) {
  const std::size_t families = families_of(state);
  const std::string font_dir = scene_of(FAMILIES).app().font_dir;
  double created = 0;
  for (auto _ : state) {
    FontsList catalogue = families ? scene_of(families).app().fonts_archive : FontsList{};
    auto [sender, receiver] = make_channel<Event>();
    const Clock::time_point start = Clock::now();
    App app = App::create(std::move(catalogue), font_dir, std::move(sender),
                          scene_of(FAMILIES).app().service, faces().base_url());
    created += seconds_since(start);
    GtkWidget* window = app.window.as<GtkWidget>();
    gtk_widget_show_all(window);
    int paints = 0;
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(count_paint),
                     &paints);
    glyphmark::testing::run_until([&] { return paints > 0; }, std::chrono::seconds(60));
    state.SetIterationTime(seconds_since(start));
    gtk_widget_destroy(window);
  }
  state.counters["create_ms"] =
      benchmark::Counter(created * 1000, benchmark::Counter::kAvgIterations);
}

// The preview page itself, built as the selection builds it for a family not
// previewed before and loaded straight into the web view.
void preview_page_alone(benchmark::State& state) {
  Scene& scene = scene_of(FAMILIES);
  WebKitWebView* view = scene.app().main.view.get();
  for (auto _ : state) {
    const std::string page =
        preview_page(scene, scene.app().main.fonts->fonts[preview_rows().next()]);
    const int loads = scene.loads();
    const Clock::time_point start = Clock::now();
    webkit_web_view_load_html(view, page.c_str(), nullptr);
    scene.wait_for_load(loads);
    state.SetIterationTime(seconds_since(start));
  }
}

void register_all() {
  auto timed = [](benchmark::internal::Benchmark* b) {
    return b->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  const std::pair<const char*, FilterCase> cases[] = {{"installed_off", INSTALLED_OFF},
                                                      {"search", SEARCH},
                                                      {"category", CATEGORY},
                                                      {"hide_all", HIDE_ALL},
                                                      {"back_to_all", BACK_TO_ALL}};
  // The large list takes about a second for each frame.
  for (const auto& [families, iterations] : {std::pair{FAMILIES, 10}, std::pair{LARGE, 3}}) {
    for (const auto& [name, filter_case] : cases) {
      timed(benchmark::RegisterBenchmark((std::string("filter/") + name).c_str(), filter,
                                         filter_case))
          ->Arg(static_cast<std::int64_t>(families))
          ->Iterations(iterations);
      timed(benchmark::RegisterBenchmark((std::string("filter_floor/") + name).c_str(),
                                         filter_floor, filter_case))
          ->Arg(static_cast<std::int64_t>(families))
          ->Iterations(iterations);
    }
  }
  timed(benchmark::RegisterBenchmark("sort", sort, false))->Arg(FAMILIES)->Iterations(4);
  timed(benchmark::RegisterBenchmark("sort", sort, false))->Arg(LARGE)->Iterations(2);
  timed(benchmark::RegisterBenchmark("sort_hidden_rows", sort, true))->Arg(LARGE)->Iterations(2);
  timed(benchmark::RegisterBenchmark("sort_floor", sort_floor))->Arg(FAMILIES)->Iterations(4);
  timed(benchmark::RegisterBenchmark("sort_floor", sort_floor))->Arg(LARGE)->Iterations(2);
  timed(benchmark::RegisterBenchmark("sort_unshown", sort_unshown))->Arg(FAMILIES)->Iterations(4);
  timed(benchmark::RegisterBenchmark("sort_unshown", sort_unshown))->Arg(LARGE)->Iterations(2);
  timed(benchmark::RegisterBenchmark("preview/real_faces", preview, false))->Iterations(10);
  timed(benchmark::RegisterBenchmark("preview/empty_stylesheet", preview, true))->Iterations(10);
  timed(benchmark::RegisterBenchmark("preview_floor", preview_floor))->Iterations(10);
  timed(benchmark::RegisterBenchmark("preview_bare_view", preview_bare_view))->Iterations(10);
  timed(benchmark::RegisterBenchmark("preview_cpu/overflowing", preview_cpu, std::size_t{18}))
      ->Iterations(1);
  timed(benchmark::RegisterBenchmark("preview_cpu/fitting", preview_cpu, std::size_t{1}))
      ->Iterations(1);
  timed(benchmark::RegisterBenchmark("preview_page_alone", preview_page_alone))->Iterations(10);
  timed(
      benchmark::RegisterBenchmark("preview_bare_page_with_stylesheet", bare_page_with_stylesheet))
      ->Iterations(10);
  timed(benchmark::RegisterBenchmark("startup_in_process", startup_in_process))
      ->Arg(0)
      ->Arg(FAMILIES)
      ->Arg(LARGE)
      ->Iterations(2);
  benchmark::RegisterBenchmark("row_memory", row_memory)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "bench_ui: no display; run it under xvfb-run\n");
    return 1;
  }
  g_main_context_acquire(g_main_context_default());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Each window goes while GTK is still whole.
  while (!scenes.empty()) scenes.erase(std::prev(scenes.end()));
  return 0;
}
