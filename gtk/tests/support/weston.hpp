#pragma once
// A Wayland compositor of the test's own (Weston's headless backend in a
// runtime directory of its own), and the two things a test needs of it:
// Weston's own account of the windows it shows, and a picture of its screen.

#include <optional>
#include <string>
#include <string_view>

#include "base/glib_glue.hpp"
#include "program.hpp"

#include <gio/gio.h>

namespace glyphmark::testing {

// A top-level window as Weston places it on its output.
struct Toplevel {
  std::string title;
  std::string app_id;
  int x = 0, y = 0;  // the surface's top left corner, its shadow included
  int width = 0, height = 0;
};

// The top-level window of the process `pid` in the text of `weston-debug
// scene-graph`, in the form of any Weston from 10 to 16.
std::optional<Toplevel> toplevel_in(std::string_view scene, std::string_view pid);

class OwnWeston {
 public:
  // Does not fail the test: a Weston that cannot start says why in failure().
  OwnWeston();
  ~OwnWeston();
  OwnWeston(const OwnWeston&) = delete;
  OwnWeston& operator=(const OwnWeston&) = delete;

  // Why there is no compositor; empty while it serves.
  const std::string& failure() const { return failure_; }

  // What a client needs to reach this compositor and no X server.
  EnvChanges client_env() const;

  // The top-level window of the process `pid`, as Weston's scene graph shows it.
  std::optional<Toplevel> toplevel_of(const std::string& pid);

  // The whole output as a PNG file (replaced by the next one), or nothing.
  std::optional<std::string> screenshot();

 private:
  std::optional<std::string> scene_graph();

  Ref<GSubprocess> server_;
  std::string runtime_dir_;
  std::string failure_;
};

}  // namespace glyphmark::testing
