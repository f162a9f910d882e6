#include "weston.hpp"

#include <signal.h>

#include <filesystem>
#include <regex>

#include "main_loop.hpp"
#include "temp_home.hpp"

namespace glyphmark::testing {

namespace {

constexpr const char* SOCKET = "wayland-test";

// Weston places a new window at random on its output; the output is as large
// as the test display, so the 800 by 600 window fits whole.
constexpr const char* OUTPUT_WIDTH = "--width=1280";
constexpr const char* OUTPUT_HEIGHT = "--height=1024";

}  // namespace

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
  // View 0 (role xdg_toplevel, PID 42, surface ID 17, top-level window 'Glyphmark' of Glyphmark,
  // 0x…):
  //         position: (171, 61) -> (1023, 760)
  static const std::regex view(
      R"(role xdg_toplevel, PID (\d+), surface ID \d+, top-level window '(.*)' of (.*), 0x[0-9a-f]+\):\n\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\))");
  for (auto it = std::sregex_iterator(scene->begin(), scene->end(), view);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& found = *it;
    if (found[1] != pid) continue;
    const int x = std::stoi(found[4]), y = std::stoi(found[5]);
    return Toplevel{found[2], found[3], x, y, std::stoi(found[6]) - x, std::stoi(found[7]) - y};
  }
  return std::nullopt;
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
