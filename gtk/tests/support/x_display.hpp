#pragma once
// An X server of the test's own (Xvfb on a display number it picks itself,
// open to every user id), and the two things a window manager does that the
// tests need: find a top-level window by its title and ask it to close.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "freeable_ptr.hpp"
#include "glib_glue.hpp"

#include <gio/gio.h>

// Xlib's Display and the call that closes one, kept out of this header with
// Xlib's macros.
struct _XDisplay;
extern "C" int XCloseDisplay(_XDisplay* display);

namespace glyphmark::testing {

// An X window id (Xlib's Window); 0 is none.
using WindowId = unsigned long;

class OwnDisplay {
 public:
  OwnDisplay();  // fails the test when the server does not come up
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }

  // A viewable top-level window whose WM_NAME is `title`, or 0.
  WindowId find_window(const std::string& title);
  // Looks for that window, the main loop running between looks, until it is
  // there or `may_come` says it no longer can (its program ended); 0 then, or
  // after `bound`.
  WindowId wait_for_window(const std::string& title, const std::function<bool()>& may_come,
                           std::chrono::milliseconds bound = std::chrono::seconds(30));

  // Sends WM_DELETE_WINDOW as a window manager's close button does.
  void request_close(WindowId window);

 private:
  Ref<GSubprocess> server_;
  std::string name_;
  FreeablePtr<_XDisplay, XCloseDisplay> display_;
};

}  // namespace glyphmark::testing
