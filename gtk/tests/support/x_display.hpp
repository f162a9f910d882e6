#pragma once
// An X server of the test's own (Xvfb on a display number it picks itself,
// open to every user id), the two things a window manager does that the
// tests need (find a top-level window by its title and ask it to close), and
// a person's pointer and keyboard: real input through XTEST and the cursor it
// shows.

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/freeable_ptr.hpp"
#include "base/glib_glue.hpp"

#include <gio/gio.h>

// Xlib's Display and the call that closes one, kept out of this header with
// Xlib's macros.
struct _XDisplay;
extern "C" int XCloseDisplay(_XDisplay* display);

namespace glyphmark::testing {

// An X window id (Xlib's Window); 0 is none.
using WindowId = unsigned long;

// The cursor the server shows at the pointer. GDK loads theme cursors without
// a name, so a cursor is told by its picture.
struct CursorImage {
  int width = 0, height = 0, x_hot = 0, y_hot = 0;
  std::vector<unsigned long> pixels;  // ARGB, row by row
  bool operator==(const CursorImage&) const = default;
};
std::ostream& operator<<(std::ostream& out, const CursorImage& cursor);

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

  // Moves the pointer to a point of the screen.
  void move_pointer(int x, int y);
  // Presses and releases the first button where the pointer is, `after` the
  // server has taken the request: the server holds it, and every later
  // request of this connection, that long, as a person's hand would.
  void click(std::chrono::milliseconds after = std::chrono::milliseconds(0));
  // Gives the window the keyboard focus, as a window manager does when the
  // window is raised; the tests run with none.
  void focus(WindowId window);
  // Presses and releases the key that types the X keysym `name` ("Tab",
  // "Return", "n"), with Shift held for `shift`, as a person's hand would.
  void key(const std::string& name, bool shift = false);
  // Types each character of `text`: letters, digits and spaces.
  void type(const std::string& text);
  // Returns once the server has carried out every request sent before.
  void sync();
  // What the cursor at the pointer looks like now.
  CursorImage cursor_image();

 private:
  Ref<GSubprocess> server_;
  std::string name_;
  FreeablePtr<_XDisplay, XCloseDisplay> display_;
};

}  // namespace glyphmark::testing
