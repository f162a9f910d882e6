// User journeys: the whole program driven through its accessibility tree, as
// a person with a screen reader would, against the demo catalogue's real font
// files and the real fontconfig, in a home of its own. Every wait polls for
// the state the user expects, with a bound; a journey that fails leaves a
// screenshot beside the test's output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "demo_catalogue.hpp"
#include "demo_routes.hpp"
#include "fake_fc_cache.hpp"
#include "forward_proxy.hpp"
#include "gate.hpp"
#include "key_watch.hpp"
#include "program.hpp"
#include "servers.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"
#include "weston.hpp"
#include "x_display.hpp"

namespace glyphmark {
namespace {

using testing::Ended;
using testing::Program;

constexpr const char* DEMO_KEY = "offline-demo-key-not-a-real-service-key";
constexpr std::size_t ALPHA = 0, TRENDING = 3;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A binary PPM's pixels, three bytes each; none when it is not one.
struct Pixels {
  std::size_t width = 0, height = 0;
  std::string rgb;
  std::size_t count() const { return rgb.size() / 3; }
};

Pixels read_ppm(const std::string& ppm) {
  std::istringstream in(ppm);
  std::string magic;
  Pixels image;
  std::size_t depth = 0;
  in >> magic >> image.width >> image.height >> depth;
  in.get();  // the one white-space byte before the pixels
  if (magic != "P6" || depth != 255) return {};
  image.rgb.resize(image.width * image.height * 3);
  if (!in.read(image.rgb.data(), static_cast<std::streamsize>(image.rgb.size()))) return {};
  return image;
}

// The share of a binary PPM's pixels that have exactly the colour r, g, b.
double share_of_colour(const std::string& ppm, unsigned char r, unsigned char g, unsigned char b) {
  const Pixels image = read_ppm(ppm);
  if (image.count() == 0) return 0;
  std::size_t matching = 0;
  for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
    matching += static_cast<unsigned char>(image.rgb[i]) == r &&
                static_cast<unsigned char>(image.rgb[i + 1]) == g &&
                static_cast<unsigned char>(image.rgb[i + 2]) == b;
  }
  return static_cast<double>(matching) / static_cast<double>(image.count());
}

// The share of pixels in which two binary PPMs of one size differ; 1 when
// they cannot be compared.
double share_differing(const std::string& one_ppm, const std::string& other_ppm) {
  const Pixels one = read_ppm(one_ppm), other = read_ppm(other_ppm);
  if (one.count() == 0 || one.width != other.width || one.height != other.height) return 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < one.rgb.size(); i += 3)
    differing += one.rgb.compare(i, 3, other.rgb, i, 3) != 0;
  return static_cast<double>(differing) / static_cast<double>(one.count());
}

// "WIDTHxHEIGHT+X+Y", as ImageMagick takes an area.
std::string geometry(int x, int y, int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
         std::to_string(y);
}

// Weston's headless backend has no seat, and GTK says so whenever it looks
// for a keyboard, in the program and in its web process; nor has it a GPU,
// and a newer Mesa (Debian unstable's) says so as it falls back to drawing
// in memory. Only those complaints are taken away, Mesa's by the prefix of
// its log; anything else is the program's own.
std::string without_headless_warnings(const std::string& err) {
  constexpr std::string_view COMPLAINT = "): Gdk-CRITICAL **: ";
  constexpr std::string_view WHAT =
      ": gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed";
  constexpr std::size_t TIME = std::string_view("12:34:56.789").size();
  auto mesa = [](const std::string& line) {
    return line.starts_with("MESA: ") || line.starts_with("MESA-EGL: ");
  };
  auto seatless = [&](const std::string& line) {
    const std::size_t complaint = line.find(COMPLAINT);
    return (line.starts_with("(Glyphmark:") || line.starts_with("(WebKitWebProcess:")) &&
           complaint != std::string::npos &&
           line.size() == complaint + COMPLAINT.size() + TIME + WHAT.size() && line.ends_with(WHAT);
  };
  // GLib puts an empty line before each complaint.
  std::vector<std::string> kept;
  for (const std::string& line : lines(err)) {
    if (mesa(line)) continue;
    if (!seatless(line)) {
      kept.push_back(line);
    } else if (!kept.empty() && kept.back().empty()) {
      kept.pop_back();
    }
  }
  std::string text;
  for (const std::string& line : kept) text += line + "\n";
  return text;
}

// The one font directory the Wayland journey leaves to fontconfig (Debian's
// fonts-dejavu-core): every demo family is also installed on the machine, so
// a face could come from there instead of from the family's files.
constexpr const char* FALLBACK_FONT_DIR = "/usr/share/fonts/truetype/dejavu";

// A page is drawn when this much of it is not white, and drawn in a face of
// its own when this much of it differs from the same page in the fallback.
constexpr double MIN_INK = 0.005;
constexpr double MIN_FACE_DIFFERENCE = 0.01;

class JourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto catalogue = demo::load_manifest(DEMO_MANIFEST, served_at());
    ASSERT_TRUE(catalogue) << catalogue.error().message();
    // The journeys name one family and take its four styles; the rest is
    // whatever the release's font packages hold.
    const testing::CatalogueFamily* named = demo::find_family(*catalogue, "Noto Serif");
    ASSERT_TRUE(named && named->variants ==
                             std::vector<std::string>({"regular", "italic", "700", "700italic"}))
        << "scripts/setup installs fonts-noto-core";
    const std::size_t made_up = made_up_families();
    catalogue_ = std::make_shared<const demo::DemoCatalogue>(
        made_up ? demo::synthetic_catalogue(made_up, served_at(), *catalogue)
                : std::move(catalogue).value());
    demo::add_routes(catalogue_, [this](const std::string& pattern, demo::Handler handler) {
      server_->on_get(pattern, [this, handler = std::move(handler)](const httplib::Request& request,
                                                                    httplib::Response& response) {
        if (is_refused(request.path))
          response.status = 404;
        else
          handler(request, response);
      });
    });
    fc_cache_.set_call_real(true);
  }

  void TearDown() override { save_screenshot_if_failed(); }

  // Where the program is told the demo's server is.
  virtual std::string served_at() const { return server_->base_url(); }

  // How many made-up families (drawn in the real families' faces) the
  // server lists in place of the real ones; none.
  virtual std::size_t made_up_families() const { return 0; }

  // A picture of the screen as the journey left it, in the test's working
  // directory, once.
  void save_screenshot_if_failed() {
    if (!HasFailure() || screenshot_saved_) return;
    screenshot_saved_ = true;
    const std::string shot = std::string("journey_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".png";
    if (weston_) {
      if (auto png = weston_->screenshot()) {
        std::error_code ignored;
        std::filesystem::copy_file(*png, shot, std::filesystem::copy_options::overwrite_existing,
                                   ignored);
      }
    } else {
      Program("/usr/bin/import", {"-window", "root", shot}, {{"DISPLAY", display_.name()}}).wait();
    }
    std::cerr << "screenshot of the failed journey: " << shot << "\n";
  }

  // Where an install puts the family's file of `variant`.
  std::string font_file(const std::string& name, std::string_view variant) const {
    return home_.font_dir() + name + "_" + std::string(variant) + ".ttf";
  }

  // The program's environment against the demo server, in the X session.
  testing::EnvChanges program_env() const {
    return {{"GLYPHMARK_API_URL", served_at()},
            {"GLYPHMARK_CSS_URL", served_at()},
            {"GLYPHMARK_API_KEY", std::string(DEMO_KEY)},
            {"CURL_CA_BUNDLE", std::nullopt},
            {"HOME", home_.path()},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_CACHE_HOME", std::nullopt},
            {"XDG_DATA_HOME", std::nullopt},
            {"DISPLAY", display_.name()},
            {"WAYLAND_DISPLAY", std::nullopt}};
  }

  // Starts the program and waits for its window; false when none came.
  bool start() {
    program_ = std::make_unique<Program>(GLYPHMARK_EXE, std::vector<std::string>{}, program_env());
    window_ = display_.wait_for_window("Glyphmark", [&] { return program_->running(); });
    return window_ != 0;
  }

  // Starts the program in weston_'s Wayland session, with no X display, and
  // waits until Weston shows its window; nothing when none came.
  std::optional<testing::Toplevel> start_on_wayland(const testing::EnvChanges& extra) {
    testing::EnvChanges env = program_env();
    for (const auto& changes : {weston_->client_env(), extra})
      for (const auto& [name, value] : changes) env[name] = value;
    program_ = std::make_unique<Program>(GLYPHMARK_EXE, std::vector<std::string>{}, env);
    std::optional<testing::Toplevel> shown;
    testing::run_until_polled(
        [&] { return !program_->running() || (shown = weston_->toplevel_of(program_->pid())); });
    return shown;
  }

  // Font files that the server answers with 404 from now on.
  void refuse(std::set<std::string> paths) {
    std::lock_guard lock(refused_mutex_);
    refused_ = std::move(paths);
  }

  bool is_refused(const std::string& path) {
    std::lock_guard lock(refused_mutex_);
    return refused_.count(path) > 0;
  }

  // The program's own downloads of font files wait at the gate; the web
  // view's (which name WebKit as their agent) do not.
  void hold_downloads_at(const testing::Gate& gate) {
    demo::add_routes(catalogue_, [&](const std::string& pattern, demo::Handler handler) {
      if (pattern == demo::FILES_PATTERN) {
        handler = [gate, handler](const httplib::Request& request, httplib::Response& response) {
          if (request.get_header_value("User-Agent").find("Mozilla") == std::string::npos)
            gate.pass();
          handler(request, response);
        };
      }
      server_->on_get(pattern, std::move(handler));
    });
  }

  // The lines that say a family was installed or uninstalled.
  static std::string action_lines(const std::string& err) {
    std::string kept;
    for (const std::string& line : lines(err)) {
      if (line.ends_with(" installed") || line.ends_with(" uninstalled")) kept += line + "\n";
    }
    return kept;
  }

  // The preview page as Weston shows it in `window`, as a binary PPM; empty
  // while a picture of it cannot be had. `area` is what the "page" step says.
  std::string wayland_page(const testing::Toplevel& window, const std::string& area) {
    const std::optional<std::string> png = weston_->screenshot();
    if (!png) return "";
    // Under Wayland the page's place is given within the window; a page
    // longer than the window is cut at the window's edge.
    int x = 0, y = 0, width = 0, height = 0;
    std::istringstream(area) >> x >> y >> width >> height;
    width = std::min(width, window.width - x);
    height = std::min(height, window.height - y);
    if (width <= 0 || height <= 0) return "";
    const std::string ppm = home_.path() + "/page.ppm";
    Program("/usr/bin/convert",
            {*png, "-crop", geometry(window.x + x, window.y + y, width, height), "+repage",
             "-depth", "8", "ppm:" + ppm},
            {})
        .wait();
    return testing::read_file(ppm).value_or("");
  }

  // The preview page as the X screen shows it, as a binary PPM (empty when
  // no picture could be had); nothing while the page has no place.
  std::optional<std::string> x_page() {
    const std::optional<std::string> area = as_user({"page"});
    if (!area) return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    std::istringstream(*area) >> x >> y >> width >> height;
    const std::string shot = home_.path() + "/page.ppm";
    Program(
        "/usr/bin/import",
        {"-window", "root", "-depth", "8", "-crop", geometry(x, y, width, height), "ppm:" + shot},
        {{"DISPLAY", display_.name()}})
        .wait();
    return testing::read_file(shot).value_or("");
  }

  // Polls the X screen's page until two pictures in a row are alike and
  // `wanted` holds for them; that picture, or nothing.
  std::optional<std::string> settled_x_page(const std::function<bool(const std::string&)>& wanted) {
    std::string previous;
    std::optional<std::string> settled;
    testing::run_until_polled([&] {
      std::string page = x_page().value_or("");
      if (!page.empty() && page == previous && wanted(page)) settled = page;
      previous = std::move(page);
      return settled.has_value();
    });
    return settled;
  }

  // Polls the page until it is drawn and settled (two pictures in a row
  // alike) and `wanted` holds for it; that picture, or nothing.
  std::optional<std::string> settled_page(const testing::Toplevel& window,
                                          const std::function<bool(const std::string&)>& wanted) {
    std::optional<std::string> area;  // the page keeps its place in the window
    std::string previous;
    std::optional<std::string> settled;
    testing::run_until_polled([&] {
      if (!area && !(area = as_user({"page"}))) return false;
      std::string page = wayland_page(window, *area);
      const bool alike = !page.empty() && page == previous;
      previous = std::move(page);
      if (alike && 1 - share_of_colour(previous, 0xff, 0xff, 0xff) > MIN_INK && wanted(previous))
        settled = previous;
      return settled.has_value();
    });
    return settled;
  }

  // One step of the AT-SPI user; its output when it could be done.
  std::optional<std::string> as_user(const std::vector<std::string>& step,
                                     std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    std::vector<std::string> args{GLYPHMARK_SOURCE_DIR "/gtk/tests/support/atspi_user.py",
                                  "Glyphmark", program_->pid()};
    args.insert(args.end(), step.begin(), step.end());
    Ended ended = Program("/usr/bin/python3", args, {{"DISPLAY", display_.name()}}).wait(bound);
    last_user_error_ = ended.err;
    if (ended.exited && ended.status == 0) return ended.out;
    if (!ended.exited) last_user_error_ += "(the AT-SPI user was killed)";
    last_user_error_ += program_end();
    return std::nullopt;
  }

  // A step fails most often because the program has gone: then how it ended.
  std::string program_end() {
    if (program_->running()) return "";
    const Ended ended = program_->wait();
    return "; the program had ended, " +
           (ended.exited ? "with status " + std::to_string(ended.status) : "by a signal") + ": " +
           ended.err;
  }

  // Polls a step until its output is `expected`; the last output otherwise.
  ::testing::AssertionResult eventually(const std::vector<std::string>& step,
                                        const std::string& expected) {
    std::optional<std::string> last;
    if (testing::run_until_polled([&] { return (last = as_user(step)) == expected; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << step.front() << " gave \"" << last.value_or("(not done)") << "\", not \"" << expected
           << "\"; " << last_user_error_;
  }

  void do_step(const std::vector<std::string>& step,
               std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    ASSERT_TRUE(as_user(step, bound)) << "could not " << step.front() << ": " << last_user_error_;
  }

  static std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
  }

  std::vector<std::string> names(std::size_t order) const {
    return demo::family_names(*catalogue_, order);
  }

  // The row of a family in the order the program started with.
  int trending_row(const std::string& family) const {
    const auto order = names(TRENDING);
    return static_cast<int>(std::find(order.begin(), order.end(), family) - order.begin());
  }

  const testing::CatalogueFamily& family(const std::string& name) const {
    return *demo::find_family(*catalogue_, name);
  }

  // Each file of the family is in the font directory as the server has it.
  void expect_stored_as_served(const std::string& name) {
    for (const auto& [variant, address] : family(name).files) {
      EXPECT_EQ(testing::read_file(get_font_path(home_.font_dir(), name, variant, address)),
                testing::read_file(catalogue_->files.at(address.substr(served_at().size()))))
          << variant;
    }
  }

  // The files fontconfig lists from this home's font directory, as
  // "family<TAB>file" lines.
  std::vector<std::string> fonts_fontconfig_lists() {
    Ended listed = Program("/usr/bin/fc-list", {"--format", "%{family}\t%{file}\n"},
                           {{"HOME", home_.path()},
                            {"XDG_CACHE_HOME", std::nullopt},
                            {"XDG_DATA_HOME", std::nullopt}})
                       .wait();
    std::vector<std::string> ours;
    for (const std::string& line : lines(listed.out)) {
      if (line.find("\t" + home_.font_dir()) != std::string::npos) ours.push_back(line);
    }
    std::sort(ours.begin(), ours.end());
    return ours;
  }

  // The web process that draws the preview; 0 while none runs.
  pid_t web_process() const {
    for (const pid_t pid : testing::descendants_of(std::stoi(program_->pid()))) {
      if (testing::command_of(pid) == "WebKitWebProces" && !zombie(pid)) return pid;
    }
    return 0;
  }

  static bool zombie(pid_t pid) {
    const std::string stat =
        testing::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const std::size_t end_of_command = stat.rfind(") ");
    return end_of_command == std::string::npos || stat.compare(end_of_command + 2, 1, "Z") == 0;
  }

  bool requested(const std::string& target) const {
    const auto seen = server_->requests();
    return std::find(seen.begin(), seen.end(), target) != seen.end();
  }

  // Closes the window as its close button does; the program's end.
  Ended close() {
    save_screenshot_if_failed();
    do_step({"click", "Close"});
    return program_->wait();
  }

  testing::TempHome home_;
  testing::OwnDisplay display_;
  testing::FakeFcCache fc_cache_;  // first on PATH; each run calls the real one
  std::mutex refused_mutex_;
  std::set<std::string> refused_;  // read by the server's threads
  std::unique_ptr<testing::TestServer> server_ = testing::TestServer::http();
  std::shared_ptr<const demo::DemoCatalogue> catalogue_;
  std::unique_ptr<testing::OwnWeston> weston_;  // for the journey on Wayland; outlives program_
  std::unique_ptr<Program> program_;
  testing::WindowId window_ = 0;
  bool screenshot_saved_ = false;
  std::string last_user_error_;  // what the last AT-SPI step said on its standard error
};

TEST_F(JourneyTest, StartShowsTheCatalogueInTrendingOrderWithNoButtonAndClosesWithStatusZero) {
  ASSERT_TRUE(start()) << program_->wait().err;
  ASSERT_FALSE(server_->requests().empty());
  EXPECT_EQ(server_->requests().front(),
            std::string("/webfonts/v1/webfonts?sort=trending&key=") + DEMO_KEY);
  EXPECT_TRUE(eventually({"rows"}, joined(names(TRENDING))));
  EXPECT_TRUE(eventually({"title"}, "Glyphmark\n"));
  EXPECT_TRUE(eventually({"shown", "Install"}, "hidden\n"));
  EXPECT_TRUE(eventually({"shown", "Uninstall"}, "hidden\n"));

  Ended ended = close();
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST_F(JourneyTest, SelectInstallHideInstalledAndUninstallAFamily) {
  const std::string name = "Noto Serif";
  const testing::CatalogueFamily& chosen = family(name);
  ASSERT_TRUE(start()) << program_->wait().err;

  // Select: its name as the title, its styles asked of the CSS API, Install offered.
  do_step({"select", std::to_string(trending_row(name))});
  EXPECT_TRUE(eventually({"title"}, name + "\n"));
  EXPECT_EQ(display_.find_window("Glyphmark"), window_) << "the window took another title";
  EXPECT_TRUE(testing::run_until_polled([&] {
    return requested("/css?family=Noto%20Serif:400,400i,700,700i");
  })) << "stylesheet requests: "
      << joined(server_->requests());
  // The preview draws every style in the family's own files.
  for (const auto& [variant, address] : chosen.files) {
    const std::string path = address.substr(server_->base_url().size());
    EXPECT_TRUE(testing::run_until_polled([&] { return requested(path); }))
        << variant << " never fetched";
  }
  EXPECT_TRUE(eventually({"shown", "Install"}, "shown\n"));
  EXPECT_TRUE(eventually({"shown", "Uninstall"}, "hidden\n"));

  // Install: every file under its name, Uninstall offered, fontconfig knows it.
  do_step({"click", "Install"});
  EXPECT_TRUE(eventually({"shown", "Uninstall"}, "shown\n"));
  EXPECT_TRUE(eventually({"shown", "Install"}, "hidden\n"));
  std::vector<std::string> listed_after_install;
  for (const auto& [variant, address] : chosen.files) {
    const std::string file = font_file(name, variant);
    EXPECT_EQ(testing::read_file(file),
              testing::read_file(catalogue_->files.at(address.substr(server_->base_url().size()))))
        << file;
    listed_after_install.push_back(name + "\t" + file);
  }
  std::sort(listed_after_install.begin(), listed_after_install.end());
  ASSERT_TRUE(testing::run_until_polled([&] { return fc_cache_.runs() == 1; }))
      << "fc-cache ran " << fc_cache_.runs() << " times";
  EXPECT_EQ(fonts_fontconfig_lists(), listed_after_install);

  // "Installed" off hides the installed family's row, and only that one.
  std::vector<std::string> not_installed = names(TRENDING);
  std::erase(not_installed, name);
  do_step({"toggle", "Installed"});
  EXPECT_TRUE(eventually({"rows"}, joined(not_installed)));
  do_step({"toggle", "Installed"});
  EXPECT_TRUE(eventually({"rows"}, joined(names(TRENDING))));

  // Uninstall: the files go, Install offered again, fontconfig forgets it.
  do_step({"select", std::to_string(trending_row(name))});
  do_step({"click", "Uninstall"});
  EXPECT_TRUE(eventually({"shown", "Install"}, "shown\n"));
  for (const auto& [variant, address] : chosen.files)
    EXPECT_FALSE(testing::read_file(font_file(name, variant))) << variant;
  ASSERT_TRUE(testing::run_until_polled([&] { return fc_cache_.runs() == 2; }))
      << "fc-cache ran " << fc_cache_.runs() << " times";
  EXPECT_EQ(fonts_fontconfig_lists(), std::vector<std::string>{});

  Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.err.find(name + " installed\n"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find(name + " uninstalled\n"), std::string::npos) << ended.err;
}

// The preview page is made anew for every character typed: only the web
// view's cache keeps the stylesheet and the faces from being fetched again.
TEST_F(JourneyTest, TypingASentenceFetchesTheStylesheetAndEachFaceAtMostOnceMore) {
  const std::string name = "Noto Serif";
  ASSERT_TRUE(start()) << program_->wait().err;
  do_step({"select", std::to_string(trending_row(name))});
  std::vector<std::string> fetched{"/css?family=Noto%20Serif:400,400i,700,700i"};
  for (const auto& [variant, address] : family(name).files)
    fetched.push_back(address.substr(server_->base_url().size()));
  for (const std::string& path : fetched)
    ASSERT_TRUE(testing::run_until_polled([&] { return requested(path); })) << path;
  const std::size_t first_load = server_->requests().size();

  const std::string sentence = "Sphinx of black quartz, judge my vow.";
  // One page load a character: on a loaded machine that outlasts the bound
  // of a step that does one thing.
  do_step({"type", sentence}, std::chrono::minutes(2));
  EXPECT_TRUE(testing::run_until_polled([&] {
    const auto parts = lines(as_user({"page-text"}).value_or(""));
    return std::find(parts.begin(), parts.end(), sentence) != parts.end();
  })) << as_user({"page-text"}).value_or(last_user_error_);
  const std::vector<std::string> seen = server_->requests();
  for (const std::string& path : fetched) {
    EXPECT_LE(std::count(seen.begin() + static_cast<std::ptrdiff_t>(first_load), seen.end(), path),
              1)
        << path;
  }

  EXPECT_EQ(close().status, 0);
}

TEST_F(JourneyTest, SearchAndCategoryNarrowTheList) {
  ASSERT_TRUE(start()) << program_->wait().err;
  auto matching = [&](auto keep) {
    std::vector<std::string> kept;
    for (const std::string& name : names(TRENDING))
      if (keep(family(name))) kept.push_back(name);
    return joined(kept);
  };

  do_step({"search", "Co"});
  EXPECT_TRUE(eventually({"rows"}, matching([](const auto& f) {
                           return lower(f.family).find("co") != std::string::npos;
                         })));
  do_step({"search", ""});
  EXPECT_TRUE(eventually({"rows"}, joined(names(TRENDING))));

  do_step({"choose", "monospace"});
  EXPECT_TRUE(
      eventually({"rows"}, matching([](const auto& f) { return f.category == "monospace"; })));
  do_step({"choose", "All"});
  EXPECT_TRUE(eventually({"rows"}, joined(names(TRENDING))));

  const Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST_F(JourneyTest, SortingAlphabeticallyFetchesTheAlphabeticalListAndShowsIt) {
  ASSERT_TRUE(start()) << program_->wait().err;
  ASSERT_TRUE(eventually({"rows"}, joined(names(TRENDING))));

  do_step({"choose", "Alphabetical"});
  EXPECT_TRUE(eventually({"rows"}, joined(names(ALPHA))));
  EXPECT_TRUE(requested(std::string("/webfonts/v1/webfonts?sort=alpha&key=") + DEMO_KEY))
      << joined(server_->requests());

  const Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST_F(JourneyTest, DarkPreviewPaintsThePageDarkGrey) {
  ASSERT_TRUE(start()) << program_->wait().err;
  do_step({"select", "0"});
  // What the page looks like on the screen, read from a snapshot of its area.
  auto dark_share = [&] {
    const std::optional<std::string> page = x_page();
    return page ? share_of_colour(*page, 0x33, 0x33, 0x33) : -1.0;
  };
  double share = -1;
  EXPECT_TRUE(testing::run_until_polled([&] { return (share = dark_share()) >= 0; }));
  EXPECT_LT(share, 0.1) << "the light page is already dark";

  do_step({"toggle", "Dark Preview"});
  EXPECT_TRUE(testing::run_until_polled([&] { return (share = dark_share()) > 0.5; }))
      << "only " << share * 100 << "% of the page is #333; " << last_user_error_;

  const Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
}

// A person whose preview's web process was killed (by the kernel short of
// memory, say) sees the page come back by itself.
TEST_F(JourneyTest, ThePreviewIsDrawnAgainAfterItsWebProcessIsKilled) {
  ASSERT_TRUE(start()) << program_->wait().err;
  do_step({"select", std::to_string(trending_row("Noto Serif"))});
  std::optional<std::string> drawn;
  ASSERT_TRUE(testing::run_until_polled([&] {
    return (drawn = as_user({"page-text"})).has_value();
  })) << last_user_error_;
  const pid_t killed = web_process();
  ASSERT_NE(killed, 0) << "no web process runs the preview";

  ASSERT_EQ(kill(killed, SIGKILL), 0) << std::strerror(errno);
  EXPECT_TRUE(testing::run_until_polled([&] {
    const pid_t now = web_process();
    return now != 0 && now != killed;
  })) << "no web process took the killed one's place";
  EXPECT_TRUE(eventually({"page-text"}, *drawn));
  EXPECT_TRUE(eventually({"title"}, "Noto Serif\n"));

  const Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_THAT(lines(ended.err),
              ::testing::Contains("the preview's web process ended: drawing the preview again"))
      << ended.err;
}

TEST_F(JourneyTest, OnWaylandTheWindowMapsAndThePreviewIsDrawnInTheFamilysOwnFace) {
  weston_ = std::make_unique<testing::OwnWeston>();
  if (!weston_->failure().empty()) GTEST_SKIP() << weston_->failure();
  const std::string fonts_conf = home_.path() + "/fonts.conf";
  testing::write_file(fonts_conf, std::string("<fontconfig><dir>") + FALLBACK_FONT_DIR +
                                      "</dir><cachedir>" + home_.path() +
                                      "/fontconfig</cachedir></fontconfig>\n");
  const testing::EnvChanges only_fallback{{"FONTCONFIG_FILE", fonts_conf}};
  const std::string first = names(TRENDING).front();  // previewed from the start
  std::set<std::string> first_files;
  for (const auto& [variant, address] : family(first).files)
    first_files.insert(address.substr(server_->base_url().size()));

  // The family's files refused: its preview is drawn in the fallback face.
  refuse(first_files);
  std::optional<testing::Toplevel> window = start_on_wayland(only_fallback);
  ASSERT_TRUE(window) << program_->wait().err;
  const std::optional<std::string> fallback =
      settled_page(*window, [](const std::string&) { return true; });
  ASSERT_TRUE(fallback) << "the page was never drawn; " << last_user_error_;
  for (const std::string& path : first_files) EXPECT_TRUE(requested(path)) << path;
  Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(without_headless_warnings(ended.err), "");

  // Served: the same page in the family's own face.
  refuse({});
  window = start_on_wayland(only_fallback);
  ASSERT_TRUE(window) << program_->wait().err;
  EXPECT_EQ(window->title, "Glyphmark");
  EXPECT_EQ(window->app_id, "io.github.glyphmark.Glyphmark");
  double differing = 0;
  EXPECT_TRUE(settled_page(*window,
                           [&](const std::string& page) {
                             return (differing = share_differing(page, *fallback)) >
                                    MIN_FACE_DIFFERENCE;
                           }))
      << "only " << differing * 100 << "% of the page differs from the fallback face";

  // The header bar names the selected family; the window keeps its own name.
  const std::string chosen = "Noto Serif";
  do_step({"select", std::to_string(trending_row(chosen))});
  EXPECT_TRUE(eventually({"title"}, chosen + "\n"));
  const std::optional<testing::Toplevel> selected = weston_->toplevel_of(program_->pid());
  EXPECT_EQ(selected ? selected->title : "(no window)", "Glyphmark");

  ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(without_headless_warnings(ended.err), "");
  // The app id names the desktop entry only: WebKit's folders keep the
  // program's name.
  for (const char* dir : {"/.cache/", "/.local/share/"}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(std::filesystem::is_directory(home_.path() + dir + "Glyphmark"));
    EXPECT_FALSE(std::filesystem::exists(home_.path() + dir + "io.github.glyphmark.Glyphmark"));
  }
}

TEST_F(JourneyTest, EveryControlHasTheNameAScreenReaderSays) {
  ASSERT_TRUE(start()) << program_->wait().err;
  const struct {
    const char* name;
    const char* role;
  } controls[] = {
      {"Preview size", "spin button"}, {"Sample text", "text"},   {"Preview", "filler"},
      {"Settings", "toggle button"},   {"Category", "combo box"}, {"Sort order", "combo box"},
  };
  for (const auto& control : controls) {
    SCOPED_TRACE(control.name);
    const std::optional<std::string> roles = as_user({"roles", control.name});
    ASSERT_TRUE(roles) << last_user_error_;
    EXPECT_THAT(lines(*roles), ::testing::Contains(control.role));
  }
  EXPECT_EQ(close().status, 0);
}

// A person at the pointer: real clicks through XTEST where AT-SPI shows the
// buttons, with GTK's double-click time pinned in the home's settings.
class PointerJourneyTest : public JourneyTest {
 protected:
  static constexpr std::chrono::milliseconds DOUBLE_CLICK{400};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JourneyTest::SetUp());
    const std::string dir = home_.path() + "/.config/gtk-3.0";
    ASSERT_EQ(g_mkdir_with_parents(dir.c_str(), 0700), 0);
    testing::write_file(dir + "/settings.ini", "[Settings]\ngtk-double-click-time=" +
                                                   std::to_string(DOUBLE_CLICK.count()) + "\n");
  }

  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const {
      return px >= x && px < x + width && py >= y && py < y + height;
    }
  };

  // Where the button is on the screen, once shown.
  std::optional<Area> area_of(const std::string& button) {
    const std::optional<std::string> where = as_user({"where", button});
    if (!where) return std::nullopt;
    Area area;
    std::istringstream(*where) >> area.x >> area.y >> area.width >> area.height;
    return area;
  }

  // Selects the family and puts the pointer on the middle of Install.
  void point_at_install(const std::string& name) {
    do_step({"select", std::to_string(trending_row(name))});
    ASSERT_TRUE(eventually({"shown", "Install"}, "shown\n"));
    const std::optional<Area> install = area_of("Install");
    ASSERT_TRUE(install) << last_user_error_;
    x_ = install->x + install->width / 2;
    y_ = install->y + install->height / 2;
    display_.move_pointer(x_, y_);
  }

  // The button shown in Install's place is under the pointer too, or no
  // click there could reach it.
  ::testing::AssertionResult under_pointer(const std::string& button) {
    const std::optional<Area> area = area_of(button);
    if (area && area->contains(x_, y_)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << button << " is not at " << x_ << "," << y_;
  }

  // A click of its own, the double-click time after every input before it.
  void click_anew() { display_.click(DOUBLE_CLICK + std::chrono::milliseconds(100)); }

  // The X server holds each click for its delay, and the test goes on at
  // once: the state it then reads may be the one between the two clicks of a
  // double click, and a window closed meanwhile never gets the last clicks.
  // Once this returns, the server has handed the program every click.
  void double_click(std::chrono::milliseconds gap) {
    click_anew();
    display_.click(gap);
    display_.sync();
  }

  int x_ = 0, y_ = 0;
};

TEST_F(PointerJourneyTest, ADoubleClickActsOnceAndAClickAfterTheDoubleClickTimeActsAgain) {
  const std::string name = "Noto Serif";
  ASSERT_TRUE(start()) << program_->wait().err;
  ASSERT_NO_FATAL_FAILURE(point_at_install(name));

  std::string expected;
  for (const std::chrono::milliseconds gap :
       {std::chrono::milliseconds(150), std::chrono::milliseconds(300)}) {
    SCOPED_TRACE(std::to_string(gap.count()) + " ms between the clicks");
    double_click(gap);
    ASSERT_TRUE(eventually({"shown", "Uninstall"}, "shown\n"));
    ASSERT_TRUE(under_pointer("Uninstall"));
    double_click(gap);
    ASSERT_TRUE(eventually({"shown", "Install"}, "shown\n"));
    expected += name + " installed\n" + name + " uninstalled\n";
  }
  // Comes after the last double click's second press, and acts.
  click_anew();
  display_.sync();
  ASSERT_TRUE(eventually({"shown", "Uninstall"}, "shown\n"));
  expected += name + " installed\n";
  for (const auto& [variant, address] : family(name).files)
    EXPECT_TRUE(testing::read_file(font_file(name, variant))) << variant;

  Ended ended = close();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(action_lines(ended.err), expected) << ended.err;
}

TEST_F(PointerJourneyTest, ClicksMadeWhileAnInstallBlocksTheWindowAreDroppedUnderABusyCursor) {
  const std::string name = "Noto Serif";
  ASSERT_TRUE(start()) << program_->wait().err;
  ASSERT_NO_FATAL_FAILURE(point_at_install(name));
  // Once each button has been shown there, the one shown after the action
  // takes clicks at once, before the window is laid out again.
  click_anew();
  ASSERT_TRUE(eventually({"shown", "Uninstall"}, "shown\n"));
  click_anew();
  ASSERT_TRUE(eventually({"shown", "Install"}, "shown\n"));
  testing::Gate gate;
  hold_downloads_at(gate);
  const testing::CursorImage idle = display_.cursor_image();

  click_anew();
  ASSERT_TRUE(testing::run_until_polled([&] { return gate.reached(); }));
  EXPECT_NE(display_.cursor_image(), idle) << "the blocked window shows no busy cursor";
  // The second half of a double click, and a click long after the first.
  display_.click();
  click_anew();
  display_.sync();
  gate.open();
  ASSERT_TRUE(eventually({"shown", "Uninstall"}, "shown\n"));
  ASSERT_TRUE(under_pointer("Uninstall"));
  EXPECT_EQ(display_.cursor_image(), idle);

  click_anew();
  ASSERT_TRUE(eventually({"shown", "Install"}, "shown\n"));
  Ended ended = close();
  EXPECT_EQ(ended.status, 0);
  const std::string cycle = name + " installed\n" + name + " uninstalled\n";
  EXPECT_EQ(action_lines(ended.err), cycle + cycle) << ended.err;
}

// How a proxy is named to the program.
enum class ProxyNamed { InTheEnvironment, InTheDesktopsSettings, ByAPacFile };

struct ProxyWay {
  const char* name;
  ProxyNamed named;
};

void PrintTo(const ProxyWay& way, std::ostream* out) {
  *out << way.name;
}

// The program's environment without any proxy variable of the caller's.
testing::EnvChanges without_proxy_variables(testing::EnvChanges env) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"})
    env[name] = std::nullopt;
  return env;
}

// As a program started from GNOME sees its proxy: `settings` in the
// desktop's settings under `home`, and no variables.
void use_gnome_settings(testing::EnvChanges& env, const std::string& home,
                        const std::string& settings) {
  const std::string dir = home + "/.config/glib-2.0/settings";
  std::filesystem::create_directories(dir);
  testing::write_file(dir + "/keyfile", settings);
  env["GSETTINGS_BACKEND"] = "keyfile";
  env["XDG_CURRENT_DESKTOP"] = "GNOME";
}

// Whether the proxy was asked for anything that starts with `request`.
bool asked_for(const testing::ForwardProxy& proxy, const std::string& request) {
  const std::vector<std::string> seen = proxy.requests();
  return std::any_of(seen.begin(), seen.end(),
                     [&](const std::string& line) { return line.starts_with(request); });
}

// Behind a proxy: the demo's server is known as fonts.test, a name only the
// test's forward proxy resolves, so whatever the program or its web view
// fetched went through it.
class ProxyJourneyTest : public JourneyTest, public ::testing::WithParamInterface<ProxyWay> {
 protected:
  std::string served_at() const override {
    return "http://fonts.test:" + std::to_string(server_->port());
  }

  testing::EnvChanges proxied_env() {
    testing::EnvChanges env = without_proxy_variables(program_env());
    if (GetParam().named == ProxyNamed::InTheEnvironment) {
      env["http_proxy"] = proxy_.url();
      env["XDG_CURRENT_DESKTOP"] = std::nullopt;
      return env;
    }
    use_gnome_settings(env, home_.path(),
                       "[system/proxy]\nignore-hosts=@as []\n" + mode_settings());
    return env;
  }

  // The desktop's proxy settings past the ignored hosts: the proxy's host
  // and port, or a PAC file on a server of its own that names them.
  std::string mode_settings() {
    const std::string port = std::to_string(proxy_.port());
    if (GetParam().named == ProxyNamed::InTheDesktopsSettings)
      return "mode='manual'\n[system/proxy/http]\nhost='127.0.0.1'\nport=" + port + "\n";
    pac_server_->serve("/proxy.pac",
                       "function FindProxyForURL(url, host) {\n"
                       "  return \"PROXY 127.0.0.1:" +
                           port + "\";\n}\n",
                       200, "application/x-ns-proxy-autoconfig");
    return "mode='auto'\nautoconfig-url='" + pac_server_->base_url() + "/proxy.pac'\n";
  }

  bool proxied(const std::string& target_start) const {
    return asked_for(proxy_, "GET " + served_at() + target_start);
  }

  testing::ForwardProxy proxy_;
  std::unique_ptr<testing::TestServer> pac_server_ = testing::TestServer::http();
};

TEST_P(ProxyJourneyTest, TheCatalogueThePreviewAndAnInstallAllGoThroughIt) {
  const std::string name = "Lobster";
  program_ = std::make_unique<Program>(GLYPHMARK_EXE, std::vector<std::string>{}, proxied_env());
  window_ = display_.wait_for_window("Glyphmark", [&] { return program_->running(); });
  ASSERT_NE(window_, 0u) << program_->wait().err;
  EXPECT_TRUE(proxied(std::string("/webfonts/v1/webfonts?sort=trending&key=") + DEMO_KEY))
      << joined(proxy_.requests());

  // The preview's stylesheet and faces: WebKit's own requests.
  do_step({"select", std::to_string(trending_row(name))});
  EXPECT_TRUE(testing::run_until_polled([&] { return proxied("/css?family=Lobster"); }))
      << joined(proxy_.requests());

  do_step({"click", "Install"});
  EXPECT_TRUE(eventually({"shown", "Uninstall"}, "shown\n"));
  expect_stored_as_served(name);
  Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.err.find(name + " installed\n"), std::string::npos) << ended.err;
}

INSTANTIATE_TEST_SUITE_P(Ways, ProxyJourneyTest,
                         ::testing::Values(ProxyWay{"DesktopSettings",
                                                    ProxyNamed::InTheDesktopsSettings},
                                           ProxyWay{"PacFile", ProxyNamed::ByAPacFile},
                                           ProxyWay{"Environment", ProxyNamed::InTheEnvironment}),
                         [](const auto& way) { return std::string(way.param.name); });

// Behind a proxy that asks every request for Basic credentials, which
// GNOME's settings keep with its HTTP proxy alone; its HTTPS proxy is the
// same host and port. The catalogue comes over HTTPS, through a tunnel,
// from a server known as api.test; the files and the preview's stylesheet
// over HTTP from fonts.test.
class AuthenticatedProxyJourneyTest : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    demo::add_routes(catalogue_, [this](const std::string& pattern, demo::Handler handler) {
      api_->on_get(pattern, std::move(handler));
    });
  }

  std::string served_at() const override {
    return "http://fonts.test:" + std::to_string(server_->port());
  }
  std::string api_authority() const { return "api.test:" + std::to_string(api_->port()); }

  testing::EnvChanges authenticated_env() const {
    testing::EnvChanges env = without_proxy_variables(program_env());
    const std::string port = std::to_string(proxy_.port());
    use_gnome_settings(env, home_.path(),
                       "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n"
                       "[system/proxy/http]\nhost='127.0.0.1'\nport=" +
                           port + "\nuse-authentication=true\nauthentication-user='" + USER +
                           "'\nauthentication-password='" + PASSWORD +
                           "'\n[system/proxy/https]\nhost='127.0.0.1'\nport=" + port + "\n");
    env["GLYPHMARK_API_URL"] = "https://" + api_authority();
    env["CURL_CA_BUNDLE"] = api_->ca_file();
    return env;
  }

  static constexpr const char* USER = "bob";
  static constexpr const char* PASSWORD = "s3cr@t pw";
  testing::ForwardProxy proxy_{testing::ForwardProxy::Credentials{USER, PASSWORD}};
  std::unique_ptr<testing::TestServer> api_ =
      testing::TestServer::https({.certificate = {.names = "DNS:api.test,IP:127.0.0.1"}});
};

TEST_F(AuthenticatedProxyJourneyTest, TheCatalogueOverHttpsAndAnInstallGoThroughWithCredentials) {
  const std::string name = "Lobster";
  program_ =
      std::make_unique<Program>(GLYPHMARK_EXE, std::vector<std::string>{}, authenticated_env());
  window_ = display_.wait_for_window("Glyphmark", [&] { return program_->running(); });
  ASSERT_NE(window_, 0u) << program_->wait().err;
  EXPECT_EQ(proxy_.requests(), std::vector<std::string>{"CONNECT " + api_authority()});

  // WebKit's request takes the same proxy; whether it answers the proxy's
  // challenge is WebKit's (WebKitGTK 4.0 does, with the address's
  // credentials; 4.1 does not).
  do_step({"select", std::to_string(trending_row(name))});
  const std::string stylesheet = "GET " + served_at() + "/css?family=" + name;
  EXPECT_TRUE(testing::run_until_polled([&] { return asked_for(proxy_, stylesheet); }))
      << joined(proxy_.requests());

  do_step({"click", "Install"});
  EXPECT_TRUE(eventually({"shown", "Uninstall"}, "shown\n"));
  expect_stored_as_served(name);
  for (const auto& [variant, address] : family(name).files)
    EXPECT_THAT(proxy_.requests(), ::testing::Contains("GET " + address)) << variant;
  Ended ended = close();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.err.find(name + " installed\n"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.err.find("s3cr"), std::string::npos) << ended.err;
}

// A person at the keyboard alone: real keys through XTEST; AT-SPI only
// tells where the focus went, as a screen reader would say it, and what the
// list and the sample text show.
class KeyboardJourneyTest : public JourneyTest {
 protected:
  // Starts the program, gives its window the keyboard and follows the focus
  // from there; false when no window came.
  bool start_at_keyboard() {
    // With no window manager the window under the pointer has the keyboard;
    // off the window, it has it only once given it below.
    display_.move_pointer(1023, 767);
    if (!start()) return false;
    focus_log_ = home_.path() + "/focus.log";
    focus_watch_ = std::make_unique<Program>(
        "/usr/bin/python3",
        std::vector<std::string>{GLYPHMARK_SOURCE_DIR "/gtk/tests/support/atspi_user.py",
                                 "Glyphmark", program_->pid(), "focus-log", focus_log_},
        testing::EnvChanges{{"DISPLAY", display_.name()}});
    if (!testing::run_until_polled(
            [&] { return std::filesystem::exists(focus_log_ + ".ready"); })) {
      ADD_FAILURE() << "the focus is not followed: " << focus_watch_->wait().err;
      return false;
    }
    display_.focus(window_);
    return true;
  }

  // Every control that took the focus, in turn, as "role<TAB>name"; a
  // screen reader hears of each more than once.
  std::vector<std::string> focus_history() const {
    std::vector<std::string> history;
    for (const std::string& line : lines(testing::read_file(focus_log_).value_or("")))
      if (history.empty() || history.back() != line) history.push_back(line);
    return history;
  }

  // Waits for the focus to move on from where it stood `since` moves ago;
  // where it went, or nothing.
  std::optional<std::string> focus_after(std::size_t since) {
    std::vector<std::string> history;
    if (!testing::run_until_polled([&] { return (history = focus_history()).size() > since; }))
      return std::nullopt;
    return history.back();
  }

  // Presses the key and waits for the focus to move; where it went.
  std::optional<std::string> press(const std::string& key, bool shift = false) {
    const std::size_t moves = focus_history().size();
    display_.key(key, shift);
    return focus_after(moves);
  }

  static std::string name_of(const std::string& focused) {
    return focused.substr(focused.find('\t') + 1);
  }

  // The name of the control that the key moves the focus to.
  std::string moves_to(const std::string& key, bool shift = false) {
    const std::optional<std::string> focused = press(key, shift);
    return focused ? name_of(*focused) : "(the focus stayed)";
  }

  // From a fresh window: types `typed` in Search, which leaves `name` alone
  // in the list, Tabs to its row, chooses it and Tabs from there to its
  // Install.
  void search_and_tab_to_install(const std::string& typed, const std::string& name) {
    press("Tab");
    ASSERT_EQ(moves_to("Tab"), "Search");
    display_.type(typed);
    ASSERT_TRUE(eventually({"rows"}, name + "\n"));
    ASSERT_EQ(moves_to("Tab"), name);
    display_.key("Return");
    ASSERT_TRUE(eventually({"chosen"}, name + "\n"));
    const std::string preview = "Preview of " + name;
    for (const char* control :
         {"Sample text", preview.c_str(), "Settings", "Preview size", "Install"})
      ASSERT_EQ(moves_to("Tab"), control);
  }

  void TearDown() override {
    if (HasFailure()) std::cerr << "the focus went to, in turn:\n" << joined(focus_history());
    JourneyTest::TearDown();
  }

  std::string focus_log_;
  std::unique_ptr<Program> focus_watch_;
};

// Where the focus goes, Tab by Tab from a fresh window until it comes back
// to the first control, then Shift+Tab by Shift+Tab the other way round:
// each control once, each named for a screen reader, and the sample text
// left as it was.
TEST_F(KeyboardJourneyTest, TabAndShiftTabVisitEveryControlOnceEachWithARoleAndAName) {
  ASSERT_TRUE(start_at_keyboard()) << program_->wait().err;
  ASSERT_TRUE(eventually({"rows"}, joined(names(TRENDING))));
  const std::optional<std::string> sample = as_user({"sample"});
  ASSERT_TRUE(sample) << last_user_error_;
  const std::optional<std::string> first = focus_after(0);
  ASSERT_TRUE(first) << "the fresh window has no focus";

  // The list is one stop, on its first row, which Tab does not choose: no
  // family is chosen, and Install is not there.
  std::vector<std::string> expected{"Category", "Sort order", "Search", names(TRENDING).front()};
  for (const char* control : {"Sample text", "Preview", "Settings", "Preview size", "Category"})
    expected.push_back(control);
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    std::vector<std::string> reached{name_of(*first)};
    for (std::optional<std::string> focused;
         reached.size() <= expected.size() && focused != first;) {
      focused = press("Tab", back);
      ASSERT_TRUE(focused) << "the focus was not heard to leave " << reached.back()
                           << " (or went to a control that sounds the same)";
      EXPECT_NE(focused->find('\t'), 0u) << *focused << " has no role";
      reached.push_back(name_of(*focused));
    }
    EXPECT_EQ(reached, expected);
    std::reverse(expected.begin(), expected.end());
  }
  EXPECT_EQ(as_user({"sample"}), sample);

  EXPECT_EQ(close().status, 0);
}

// Where two pictures of one size differ: how many pixels lie farther than
// `band` from every edge, and whether each of the four edges has some.
struct Differences {
  std::size_t inside = 0;
  bool top = false, bottom = false, left = false, right = false;
};

Differences differences(const std::string& one_ppm, const std::string& other_ppm,
                        std::size_t band) {
  const Pixels one = read_ppm(one_ppm), other = read_ppm(other_ppm);
  Differences found;
  if (one.count() == 0 || one.width != other.width || one.height != other.height) return found;
  for (std::size_t y = 0; y < one.height; ++y) {
    for (std::size_t x = 0; x < one.width; ++x) {
      const std::size_t at = (y * one.width + x) * 3;
      if (one.rgb.compare(at, 3, other.rgb, at, 3) == 0) continue;
      const bool top = y < band, bottom = y + band >= one.height;
      const bool left = x < band, right = x + band >= one.width;
      found.top |= top;
      found.bottom |= bottom;
      found.left |= left;
      found.right |= right;
      found.inside += !(top || bottom || left || right);
    }
  }
  return found;
}

// The preview keeps its stop, for the arrow and page keys that scroll it,
// and shows that it has the focus: a ring round the page's edge, and
// nothing else of the page changed.
TEST_F(KeyboardJourneyTest, ThePreviewShowsAFocusRingWhileItHasTheFocus) {
  constexpr std::size_t RING_BAND = 6;
  ASSERT_TRUE(start_at_keyboard()) << program_->wait().err;
  ASSERT_TRUE(eventually({"rows"}, joined(names(TRENDING))));
  ASSERT_TRUE(focus_after(0)) << "the fresh window has no focus";
  const std::string first = names(TRENDING).front();
  for (const char* control : {"Sort order", "Search", first.c_str(), "Sample text"})
    ASSERT_EQ(moves_to("Tab"), control);
  const std::optional<std::string> unfocused = settled_x_page([](const std::string& page) {
    return 1 - share_of_colour(page, 0xff, 0xff, 0xff) > MIN_INK;
  });
  ASSERT_TRUE(unfocused) << "the page was never drawn; " << last_user_error_;

  ASSERT_EQ(moves_to("Tab"), "Preview");
  const std::optional<std::string> focused =
      settled_x_page([&](const std::string& page) { return page != *unfocused; });
  ASSERT_TRUE(focused) << "the page looks the same with the focus";
  const Differences ring = differences(*unfocused, *focused, RING_BAND);
  EXPECT_TRUE(ring.top && ring.bottom && ring.left && ring.right)
      << "the ring misses an edge: top " << ring.top << ", bottom " << ring.bottom << ", left "
      << ring.left << ", right " << ring.right;
  EXPECT_EQ(ring.inside, 0u) << "pixels changed inside the page";

  ASSERT_EQ(moves_to("Tab"), "Settings");
  EXPECT_TRUE(settled_x_page([&](const std::string& page) { return page == *unfocused; }))
      << "the ring stayed after the focus left";

  EXPECT_EQ(close().status, 0);
}

TEST_F(KeyboardJourneyTest, SearchTabToTheFamilyAndReturnInstallsThenUninstalls) {
  const std::string name = "Noto Serif";
  ASSERT_TRUE(start_at_keyboard()) << program_->wait().err;
  ASSERT_TRUE(eventually({"rows"}, joined(names(TRENDING))));
  const std::optional<std::string> sample = as_user({"sample"});
  ASSERT_TRUE(sample) << last_user_error_;
  ASSERT_TRUE(focus_after(0)) << "the fresh window has no focus";

  ASSERT_NO_FATAL_FAILURE(search_and_tab_to_install("Noto Ser", name));
  EXPECT_EQ(as_user({"sample"}), sample);

  EXPECT_EQ(moves_to("Return"), "Uninstall");
  for (const auto& [variant, address] : family(name).files)
    EXPECT_TRUE(testing::read_file(font_file(name, variant))) << variant;
  EXPECT_EQ(moves_to("Return"), "Install");
  for (const auto& [variant, address] : family(name).files)
    EXPECT_FALSE(testing::read_file(font_file(name, variant))) << variant;

  const Ended ended = close();
  EXPECT_EQ(ended.status, 0);
  EXPECT_NE(ended.err.find(name + " installed\n" + name + " uninstalled\n"), std::string::npos)
      << ended.err;
}

// Install hands the focus to Uninstall, shown in its place; a key that
// clicks a button, pressed again while the install still blocks the window,
// must not reach it there. A Tab after it reaches the window only once that
// key has been handled.
TEST_F(KeyboardJourneyTest, AKeyThatClicksPressedWhileAnInstallBlocksTheWindowIsDropped) {
  const std::string name = "Noto Serif";
  ASSERT_TRUE(start_at_keyboard()) << program_->wait().err;
  ASSERT_TRUE(eventually({"rows"}, joined(names(TRENDING))));
  ASSERT_TRUE(focus_after(0)) << "the fresh window has no focus";
  ASSERT_NO_FATAL_FAILURE(search_and_tab_to_install("Noto Ser", name));

  std::string expected;
  for (const char* key : {"Return", "space", "KP_Enter"}) {
    SCOPED_TRACE(key);
    testing::Gate gate;
    hold_downloads_at(gate);
    const std::size_t moves = focus_history().size();
    display_.key(key);
    ASSERT_TRUE(testing::run_until_polled([&] { return gate.reached(); }));
    display_.key(key);
    display_.sync();
    gate.open();
    const std::optional<std::string> focused = focus_after(moves);
    ASSERT_TRUE(focused) << "the focus stayed on Install";
    EXPECT_EQ(name_of(*focused), "Uninstall");
    ASSERT_EQ(moves_to("Tab"), "Category");
    for (const auto& [variant, address] : family(name).files)
      EXPECT_TRUE(testing::read_file(font_file(name, variant))) << variant;

    // The key pressed after the install acts.
    ASSERT_EQ(moves_to("Tab", true), "Uninstall");
    ASSERT_EQ(moves_to(key), "Install");
    expected += name + " installed\n" + name + " uninstalled\n";
  }
  const Ended ended = close();
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(action_lines(ended.err), expected) << ended.err;
}

// Where the focus stands when a case's key is pressed.
enum class At { ChosenRow, Search, SampleText };

// One press of a key on the way through the family list, on a fresh window
// arranged by keys alone: a row chosen first (or none), then a category, then
// a search. `focus` is the name the focus is heard by after the key, where
// "{chosen}" stands for the chosen family and "{first shown}" for the first
// row the list shows. The family chosen never changes.
struct KeyCase {
  const char* name;
  std::optional<std::size_t> chosen;  // a row of the trending order
  const char* category;
  const char* search;
  At at;
  const char* key;
  bool shift;
  const char* focus;
  const char* search_after;  // the search as the key leaves it
};

void PrintTo(const KeyCase& key_case, std::ostream* out) {
  *out << key_case.name;
}

constexpr std::size_t TABLE_FAMILIES = 32, MIDDLE = 16, LAST = TABLE_FAMILIES - 1;

// clang-format off
const KeyCase KEY_CASES[] = {
    // name                                              chosen  category     search  at               key      shift  focus                  search after
    {"TabFromTheFirstRowLeavesTheList",                  0,      "All",       "",     At::ChosenRow,   "Tab",   false, "Sample text",         ""},
    {"ShiftTabFromTheFirstRowLeavesTheList",             0,      "All",       "",     At::ChosenRow,   "Tab",   true,  "Search",              ""},
    {"TabFromAMiddleRowLeavesTheList",                   MIDDLE, "All",       "",     At::ChosenRow,   "Tab",   false, "Sample text",         ""},
    {"ShiftTabFromAMiddleRowLeavesTheList",              MIDDLE, "All",       "",     At::ChosenRow,   "Tab",   true,  "Search",              ""},
    {"TabFromTheLastRowLeavesTheList",                   LAST,   "All",       "",     At::ChosenRow,   "Tab",   false, "Sample text",         ""},
    {"ShiftTabFromTheLastRowLeavesTheList",              LAST,   "All",       "",     At::ChosenRow,   "Tab",   true,  "Search",              ""},
    {"TabIntoTheListLandsOnTheChosenRow",                MIDDLE, "All",       "",     At::Search,      "Tab",   false, "{chosen}",            ""},
    {"ShiftTabIntoTheListLandsOnTheChosenRow",           MIDDLE, "All",       "",     At::SampleText,  "Tab",   true,  "{chosen}",            ""},
    {"TabIntoTheListPastAChosenRowASearchHides",         MIDDLE, "All",       "Mono", At::Search,      "Tab",   false, "{first shown}",       "Mono"},
    {"ShiftTabIntoTheListPastAChosenRowASearchHides",    MIDDLE, "All",       "Mono", At::SampleText,  "Tab",   true,  "{first shown}",       "Mono"},
    {"TabIntoTheListPastAChosenRowACategoryHides",       MIDDLE, "monospace", "",     At::Search,      "Tab",   false, "{first shown}",       ""},
    {"TabIntoTheListWithNoneChosen",                     {},     "All",       "",     At::Search,      "Tab",   false, "{first shown}",       ""},
    {"ShiftTabIntoTheListWithNoneChosen",                {},     "All",       "",     At::SampleText,  "Tab",   true,  "{first shown}",       ""},
    {"TabPassesAListThatShowsNoRowBy",                   MIDDLE, "All",       "zzz",  At::Search,      "Tab",   false, "Sample text",         "zzz"},
    {"ShiftTabPassesAListThatShowsNoRowBy",              MIDDLE, "All",       "zzz",  At::SampleText,  "Tab",   true,  "Search",              "zzz"},
    {"ThePreviewIsNamedForTheChosenFamily",              MIDDLE, "All",       "",     At::SampleText,  "Tab",   false, "Preview of {chosen}", ""},
    {"ThePreviewIsNamedPreviewBeforeAnyChoice",          {},     "All",       "",     At::SampleText,  "Tab",   false, "Preview",             ""},
    {"EscapeEmptiesTheSearchAndKeepsTheCategory",        MIDDLE, "monospace", "Mono", At::Search,      "Escape", false, "Search",             ""},
};
// clang-format on

class KeyboardTableTest : public KeyboardJourneyTest,
                          public ::testing::WithParamInterface<KeyCase> {
 protected:
  std::size_t made_up_families() const override { return TABLE_FAMILIES; }

  // The families the list shows for a category and a search, in order.
  std::vector<std::string> shown_for(const std::string& category, const std::string& search) const {
    std::vector<std::string> shown;
    for (const std::string& name : names(TRENDING)) {
      if ((category == "All" || family(name).category == category) &&
          lower(name).find(lower(search)) != std::string::npos)
        shown.push_back(name);
    }
    return shown;
  }

  // Waits until the focus is heard on `name`.
  ::testing::AssertionResult focus_reaches(const std::string& name) {
    std::vector<std::string> history;
    if (testing::run_until_polled([&] {
          history = focus_history();
          return !history.empty() && name_of(history.back()) == name;
        }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the focus went to " << (history.empty() ? "nothing" : history.back()) << ", not to "
           << name;
  }

  void keys(const std::string& key, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) display_.key(key);
  }

  // From a fresh window, with keys only, to the state the case starts from.
  void arrange(const KeyCase& c) {
    const std::vector<std::string> all = names(TRENDING);
    ASSERT_EQ(all.size(), TABLE_FAMILIES);
    ASSERT_TRUE(focus_reaches("Category"));
    ASSERT_EQ(moves_to("Tab"), "Sort order");
    ASSERT_EQ(moves_to("Tab"), "Search");
    if (c.chosen) {
      ASSERT_EQ(moves_to("Tab"), all.front());
      display_.key("Return");
      if (*c.chosen == LAST)
        display_.key("End");
      else
        keys("Down", *c.chosen);
      ASSERT_TRUE(focus_reaches(all[*c.chosen]));
      ASSERT_TRUE(eventually({"chosen"}, all[*c.chosen] + "\n"));
      if (c.at == At::ChosenRow) return;
      ASSERT_EQ(moves_to("Tab", true), "Search") << "on the way to the filters";
    }
    if (std::string(c.category) != "All") {
      ASSERT_EQ(moves_to("Tab", true), "Sort order");
      ASSERT_EQ(moves_to("Tab", true), "Category");
      std::vector<std::string> categories;  // as the box lists them
      for (const std::string& name : all)
        if (std::find(categories.begin(), categories.end(), family(name).category) ==
            categories.end())
          categories.push_back(family(name).category);
      const auto entry = std::find(categories.begin(), categories.end(), c.category);
      ASSERT_NE(entry, categories.end());
      keys("Down", static_cast<std::size_t>(entry - categories.begin()) + 1);
      ASSERT_TRUE(eventually({"rows"}, joined(shown_for(c.category, ""))));
      ASSERT_EQ(moves_to("Tab"), "Sort order");
      ASSERT_EQ(moves_to("Tab"), "Search");
    }
    if (*c.search) {
      display_.type(c.search);
      ASSERT_TRUE(eventually({"rows"}, joined(shown_for(c.category, c.search))));
    }
    if (c.at == At::SampleText) {
      if (!shown_for(c.category, c.search).empty()) {
        ASSERT_TRUE(press("Tab"));
      }
      ASSERT_EQ(moves_to("Tab"), "Sample text");
    }
  }
};

TEST_P(KeyboardTableTest, KeyMovesTheFocusAndKeepsTheChoice) {
  const KeyCase& c = GetParam();
  const std::vector<std::string> all = names(TRENDING);
  const std::vector<std::string> shown = shown_for(c.category, c.search);
  const std::string chosen = c.chosen ? all.at(*c.chosen) : "";
  std::string focus = c.focus;
  auto put = [&focus](std::string_view token, const std::string& value) {
    if (const std::size_t at = focus.find(token); at != std::string::npos)
      focus.replace(at, token.size(), value);
  };
  put("{chosen}", chosen);
  put("{first shown}", shown.empty() ? "(no row)" : shown.front());
  // The case holds what its name says of the chosen row.
  const bool chosen_shown = std::find(shown.begin(), shown.end(), chosen) != shown.end();
  if (focus == chosen) {
    ASSERT_TRUE(chosen_shown);
  }
  if (c.chosen && std::string(c.focus) == "{first shown}") {
    ASSERT_FALSE(chosen_shown);
  }

  ASSERT_TRUE(start_at_keyboard()) << program_->wait().err;
  ASSERT_TRUE(eventually({"rows"}, joined(all)));
  ASSERT_NO_FATAL_FAILURE(arrange(c));

  const std::string at = name_of(focus_history().back());
  if (focus == at) {
    display_.key(c.key, c.shift);
    ASSERT_TRUE(eventually({"search-text"}, std::string(c.search_after) + "\n"));
    EXPECT_EQ(name_of(focus_history().back()), focus);
  } else {
    EXPECT_EQ(moves_to(c.key, c.shift), focus) << "from " << at;
  }
  EXPECT_EQ(as_user({"chosen"}), chosen.empty() ? "" : chosen + "\n");
  EXPECT_TRUE(eventually({"rows"}, joined(shown_for(c.category, c.search_after))));

  EXPECT_EQ(close().status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardTableTest, ::testing::ValuesIn(KEY_CASES),
                         [](const auto& key_case) { return std::string(key_case.param.name); });

}  // namespace
}  // namespace glyphmark
