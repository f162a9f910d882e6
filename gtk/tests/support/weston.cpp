#include "weston.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>

#include "main_loop.hpp"
#include "temp_home.hpp"

namespace glyphmark::testing {

namespace {

constexpr const char* SOCKET = "wayland-test";

// Weston places a new window at random on its output; the output is as large
// as the test display, so the 800 by 600 window fits whole.
constexpr const char* OUTPUT_WIDTH = "--width=1280";
constexpr const char* OUTPUT_HEIGHT = "--height=1024";

// The title and the app id of a view's line when it is a top-level window of
// process `pid`, in the form of Weston 10 and 14:
//   View 0 (role xdg_toplevel, PID 42, surface ID 17, top-level window 'T' of A, 0x…):
// or in that of Weston 16:
//   View 3-3-1 (role xdg_toplevel, PID 42, 'top-level window 'T' of A'):
std::optional<std::pair<std::string, std::string>> toplevel_named(std::string_view line,
                                                                  std::string_view pid) {
  const std::string role = "(role xdg_toplevel, PID " + std::string(pid) + ", ";
  const std::size_t at = line.find(role);
  if (!line.starts_with("View ") || at == std::string_view::npos || !line.ends_with("):"))
    return std::nullopt;
  std::string_view rest = line.substr(at + role.size());
  rest.remove_suffix(2);
  if (rest.starts_with('\'') && rest.ends_with('\'')) {
    rest = rest.substr(1, rest.size() - 2);
  } else if (const std::size_t address = rest.rfind(", 0x"); address != std::string_view::npos) {
    rest = rest.substr(0, address);
  }
  constexpr std::string_view WINDOW = "top-level window '", OF = "' of ";
  const std::size_t title = rest.find(WINDOW), of = rest.rfind(OF);
  if (title == std::string_view::npos || of == std::string_view::npos || of < title + WINDOW.size())
    return std::nullopt;
  return std::pair{std::string(rest.substr(title + WINDOW.size(), of - title - WINDOW.size())),
                   std::string(rest.substr(of + OF.size()))};
}

}  // namespace

std::optional<Toplevel> toplevel_in(std::string_view scene, std::string_view pid) {
  std::optional<std::pair<std::string, std::string>> named;
  for (std::size_t start = 0; start < scene.size();) {
    const std::size_t end = std::min(scene.find('\n', start), scene.size());
    std::string_view line = scene.substr(start, end - start);
    start = end + 1;
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    int left = 0, top = 0, right = 0, bottom = 0;
    if (named && std::sscanf(std::string(line).c_str(), "position: (%d, %d) -> (%d, %d)", &left,
                             &top, &right, &bottom) == 4)
      return Toplevel{named->first, named->second, left, top, right - left, bottom - top};
    named = toplevel_named(line, pid);
  }
  return std::nullopt;
}

OwnWeston::OwnWeston() : runtime_dir_(make_temp_dir()) {
  const std::string log = runtime_dir_ + "/weston.log";
  Ref<GSubprocessLauncher> launcher = take_ref(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  g_subprocess_launcher_setenv(launcher.get(), "XDG_RUNTIME_DIR", runtime_dir_.c_str(), TRUE);
  g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
  g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
  const std::string socket = std::string("--socket=") + SOCKET;
  const std::string log_option = "--log=" + log;
  // --debug lets weston-debug and weston-screenshooter in; no screen blanking
  // while a slow test runs.
  GErrorHolder error;
  server_ = take_ref(
      g_subprocess_launcher_spawn(launcher.get(), error, "weston", "--backend=headless-backend.so",
                                  "--use-pixman", socket.c_str(), OUTPUT_WIDTH, OUTPUT_HEIGHT,
                                  "--idle-time=0", "--debug", log_option.c_str(), nullptr));
  if (!server_) {
    failure_ = std::string("cannot start weston: ") + error->message;
    return;
  }
  auto ended = [this] { return g_subprocess_get_identifier(server_.get()) == nullptr; };
  if (run_until_polled([&] { return ended() || scene_graph().has_value(); }) && !ended()) return;
  failure_ = "weston did not come up; its log: " + read_file(log).value_or("(none)");
}

OwnWeston::~OwnWeston() {
  if (server_ && g_subprocess_get_identifier(server_.get())) {
    g_subprocess_send_signal(server_.get(), SIGTERM);
    // GLib reaps the child on a thread of its own; nothing wakes this loop.
    if (!run_until_polled([this] { return g_subprocess_get_identifier(server_.get()) == nullptr; },
                          std::chrono::seconds(10)))
      g_subprocess_force_exit(server_.get());
    g_subprocess_wait(server_.get(), nullptr, nullptr);
  }
  remove_tree(runtime_dir_);
}

EnvChanges OwnWeston::client_env() const {
  return {{"XDG_RUNTIME_DIR", runtime_dir_},
          {"WAYLAND_DISPLAY", std::string(SOCKET)},
          {"GDK_BACKEND", std::string("wayland")},
          {"DISPLAY", std::nullopt}};
}

std::optional<std::string> OwnWeston::scene_graph() {
  Ended ended = Program("/usr/bin/weston-debug", {"scene-graph"}, client_env()).wait();
  if (!ended.exited || ended.status != 0 || ended.out.empty()) return std::nullopt;
  return ended.out;
}

std::optional<Toplevel> OwnWeston::toplevel_of(const std::string& pid) {
  const std::optional<std::string> scene = scene_graph();
  if (!scene) return std::nullopt;
  return toplevel_in(*scene, pid);
}

std::optional<std::string> OwnWeston::screenshot() {
  // weston-screenshooter names its file by the time, in its working directory.
  const std::filesystem::path dir = runtime_dir_ + "/screenshots";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directory(dir, ignored);
  Ended ended =
      Program("/usr/bin/env", {"-C", dir.string(), "weston-screenshooter"}, client_env()).wait();
  if (!ended.exited || ended.status != 0) return std::nullopt;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.path().extension() == ".png") return entry.path().string();
  }
  return std::nullopt;
}

}  // namespace glyphmark::testing
