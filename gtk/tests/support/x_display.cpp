/*
 * Runs a private Xvfb, learns its display number through a pipe and connects to it as an ordinary
 * X client. Windows are found by walking the root's children, and input is made with XTEST
 * requests on the same connection, so the server handles it in the order sent. The input methods
 * only flush their requests; sync() is what waits until the server has dealt with them. The Xlib
 * error handler installed here applies to the whole process, not to one display.
 */
#include "x_display.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "main_loop.hpp"

// Last: Xlib's macros (None, Status, Bool) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace glyphmark::testing {

namespace {

// Xvfb writes its display number to the descriptor once it accepts clients.
std::string read_display_number(int fd) {
  std::string number;
  // The 20 second limit holds for each byte, not for the whole number. A timeout, a read error or
  // the end of the pipe also ends the loop, so a server that dies early gives an empty string; the
  // bytes "4", "2" and a newline give "42".
  pollfd waiting{fd, POLLIN, 0};
  char c;
  while (poll(&waiting, 1, 20000) == 1 && read(fd, &c, 1) == 1 && c != '\n') number += c;
  return number;
}

template <class T>
using XPtr = FreeablePtr<T, XFree>;

// A window can vanish between listing the root's children and reading one;
// Xlib's default handler would end the test process for that.
int (*default_error_handler)(Display*, XErrorEvent*) = nullptr;
// Swallowing BadWindow lets the Xlib call that met it return a failure, which find_window takes as
// "not this window". Other errors still reach Xlib's own handler.
int ignore_vanished_windows(Display* display, XErrorEvent* error) noexcept {
  if (error->error_code == BadWindow) return 0;
  return default_error_handler(display, error);
}

}  // namespace

OwnDisplay::OwnDisplay() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  Ref<GSubprocessLauncher> launcher = take_ref(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  // The launcher now owns the write end and gives it to the child as descriptor 3, the number
  // passed after -displayfd.
  g_subprocess_launcher_take_fd(launcher.get(), pipe_fds[1], 3);
  GErrorHolder error;
  server_ = take_ref(g_subprocess_launcher_spawn(launcher.get(), error, "Xvfb", "-displayfd", "3",
                                                 "-ac", "-nolisten", "tcp", "-screen", "0",
                                                 "1024x768x24", nullptr));
  // With the write end still open here, the read below would not see the end of the pipe when Xvfb
  // dies, and would sit out its full timeout.
  launcher = {};  // closes our copy of the write end
  if (!server_) {
    ADD_FAILURE() << "cannot start Xvfb: " << error->message;
    close(pipe_fds[0]);
    return;
  }
  const std::string number = read_display_number(pipe_fds[0]);
  close(pipe_fds[0]);
  if (number.empty()) {
    ADD_FAILURE() << "Xvfb gave no display number";
    return;
  }
  name_ = ":" + number;
  display_.reset(XOpenDisplay(name_.c_str()));
  // Installed once per process: a second call would return ignore_vanished_windows itself as the
  // previous handler, and any error but BadWindow would then recurse without end.
  if (!default_error_handler) default_error_handler = XSetErrorHandler(ignore_vanished_windows);
  EXPECT_TRUE(display_) << "cannot open " << name_;
}

OwnDisplay::~OwnDisplay() {
  // The connection must close before the server is killed, because Xlib ends the process when it
  // finds its server gone.
  display_.reset();
  if (!server_) return;
  g_subprocess_force_exit(server_.get());
  g_subprocess_wait(server_.get(), nullptr, nullptr);
}

WindowId OwnDisplay::find_window(const std::string& title) {
  Display* display = display_.get();
  if (!display) return None;
  Window root, parent;
  Window* raw_children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are searched. That is enough while no window manager wraps
  // top-level windows in frames of its own.
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &raw_children, &count))
    return None;
  XPtr<Window> children(raw_children);
  for (unsigned i = 0; i < count; ++i) {
    char* raw_name = nullptr;
    // A window without a name, or one that has just vanished, is passed over.
    if (!XFetchName(display, raw_children[i], &raw_name) || !raw_name) continue;
    XPtr<char> name(raw_name);
    XWindowAttributes attributes;
    // The map state keeps out windows that bear the title but are not shown yet. Among several
    // matches the lowest in the stacking order wins, as XQueryTree lists from bottom to top.
    if (title == raw_name && XGetWindowAttributes(display, raw_children[i], &attributes) &&
        attributes.map_state == IsViewable)
      return raw_children[i];
  }
  return None;
}

WindowId OwnDisplay::wait_for_window(const std::string& title,
                                     const std::function<bool()>& may_come,
                                     std::chrono::milliseconds bound) {
  WindowId window = None;
  // The result of the loop is not needed: `window` keeps what the last look found, which is None
  // after a timeout or once may_come() turns false. Looking before asking may_come() means a
  // window that is present is still reported.
  run_until_polled(
      [&] {
        window = find_window(title);
        return window != None || !may_come();
      },
      bound);
  return window;
}

void OwnDisplay::request_close(WindowId window) {
  Display* display = display_.get();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. It is a
  // request which that client may act on or ignore, so the window can still exist when this
  // returns.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

std::ostream& operator<<(std::ostream& out, const CursorImage& cursor) {
  // Counts the pixels that are not fully zero, so a failed comparison prints one short line
  // instead of the whole picture.
  std::size_t set = 0;
  for (unsigned long pixel : cursor.pixels) set += pixel != 0;
  return out << cursor.width << "x" << cursor.height << " cursor, hot spot " << cursor.x_hot << ","
             << cursor.y_hot << ", " << set << " pixels set";
}

void OwnDisplay::move_pointer(int x, int y) {
  XTestFakeMotionEvent(display_.get(), -1, x, y, CurrentTime);
  XFlush(display_.get());
}

void OwnDisplay::click(std::chrono::milliseconds after) {
  // Only the press carries the delay. The release needs none, as the server holds it back behind
  // the press.
  XTestFakeButtonEvent(display_.get(), 1, True, static_cast<unsigned long>(after.count()));
  XTestFakeButtonEvent(display_.get(), 1, False, CurrentTime);
  XFlush(display_.get());
}

void OwnDisplay::focus(WindowId window) {
  // The window has to be viewable, as those from find_window were when found. Otherwise the server
  // answers BadMatch, which the error handler passes on to Xlib's default, and that ends the
  // process.
  XSetInputFocus(display_.get(), window, RevertToParent, CurrentTime);
  XFlush(display_.get());
}

void OwnDisplay::key(const std::string& name, bool shift) {
  Display* display = display_.get();
  // A keycode stands for a key, not a character: "n" and "N" give the same code, so the capital
  // comes only from `shift`. An unknown name ends up as code 0.
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name.c_str()));
  if (code == 0) {
    ADD_FAILURE() << "no key types " << name;
    return;
  }
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
  XFlush(display);
}

// Letters and digits are their own keysym names, while a space has to be spelled out. "Ab 1"
// becomes key("a", true), key("b"), key("space") and key("1"). The cast to unsigned char is needed
// because tolower and isupper are undefined for negative values.
void OwnDisplay::type(const std::string& text) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ' ')
      key("space");
    else
      key(std::string(1, static_cast<char>(std::tolower(u))), std::isupper(u) != 0);
  }
}

void OwnDisplay::sync() {
  // False keeps events already queued on this connection instead of discarding them.
  XSync(display_.get(), False);
}

CursorImage OwnDisplay::cursor_image() {
  Display* display = display_.get();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base) ||
      !XFixesQueryVersion(display, &major, &minor)) {
    ADD_FAILURE() << "the X server has no XFIXES";
    return {};
  }
  XPtr<XFixesCursorImage> image(XFixesGetCursorImage(display));
  if (!image) return {};
  CursorImage cursor{image->width, image->height, image->xhot, image->yhot, {}};
  // Xlib stores one pixel per unsigned long, so a 24 by 24 cursor copies 576 elements. The copy is
  // needed because `image` is freed on return.
  cursor.pixels.assign(image->pixels, image->pixels + image->width * image->height);
  return cursor;
}

}  // namespace glyphmark::testing
