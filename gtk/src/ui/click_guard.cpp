#include "ui/click_guard.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <optional>
#include <utility>

namespace glyphmark {

namespace {

using SharedGuard = std::shared_ptr<ClickGuard>;

// Server time stamps are milliseconds that wrap around after 49 days.
bool earlier(std::uint32_t time, std::uint32_t than) {
  return static_cast<std::int32_t>(time - than) < 0;
}

std::uint32_t monotonic_ms() {
  return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
}

void remember(ClickGuard& guard, std::uint32_t time) {
  const std::uint32_t lag = monotonic_ms() - time;
  if (!guard.server_lag_ms || earlier(lag, *guard.server_lag_ms)) {
    guard.server_lag_ms = lag;
  }
}

gboolean filter_press(GtkWidget*, GdkEventButton* event, gpointer data) noexcept {
  ClickGuard& guard = **static_cast<SharedGuard*>(data);
  if (guard.hold_until && earlier(event->time, *guard.hold_until)) {
    return GDK_EVENT_STOP;
  }
  guard.hold_until.reset();
  if (event->type == GDK_BUTTON_PRESS) {
    guard.pressed = true;
    remember(guard, event->time);
  }
  return GDK_EVENT_PROPAGATE;
}

// The keys that GTK's window binds to activating the focused button; a
// button is clicked on the key's release, or shortly after its press.
bool activates(guint keyval) {
  switch (keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_KP_Enter:
      return true;
    default:
      return false;
  }
}

// Dropping the press is enough: a release with no press before it clicks
// nothing.
gboolean filter_key(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
  ClickGuard& guard = **static_cast<SharedGuard*>(data);
  if (activates(event->keyval)) {
    if (guard.keys_until && earlier(event->time, *guard.keys_until)) {
      return GDK_EVENT_STOP;
    }
    guard.keys_until.reset();
  }
  remember(guard, event->time);
  return GDK_EVENT_PROPAGATE;
}

gboolean note_time(GtkWidget*, GdkEvent* event, gpointer data) noexcept {
  remember(**static_cast<SharedGuard*>(data), gdk_event_get_time(event));
  return GDK_EVENT_PROPAGATE;
}

void release_guard(gpointer data, GClosure*) noexcept {
  delete static_cast<SharedGuard*>(data);
}

int double_click_ms(GtkWidget* widget) {
  gint time = 0;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &time, nullptr);
  return time;
}

// The display server's time now, which its time stamps are read against.
std::optional<std::uint32_t> server_now(const ClickGuard& guard, GtkWidget* shown) {
#ifdef GDK_WINDOWING_X11
  // X tells it, for a round trip: the guess below is wrong by as much as
  // the input it learnt from was handled late, as the key that started the
  // action may well be, when it is the only one seen.
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(shown));
  if (window != nullptr && GDK_IS_X11_WINDOW(window)) {
    return gdk_x11_get_server_time(window);
  }
#endif
  // Without any input there is nothing to guess from.
  if (!guard.server_lag_ms) {
    return std::nullopt;
  }
  return monotonic_ms() - *guard.server_lag_ms;
}

}  // namespace

void guard_presses(GtkButton* button, std::shared_ptr<ClickGuard> guard) {
  g_signal_connect_data(button, "button-press-event", G_CALLBACK(filter_press),
                        new SharedGuard(guard), release_guard, GConnectFlags{});
  g_signal_connect_data(button, "key-press-event", G_CALLBACK(filter_key),
                        new SharedGuard(std::move(guard)), release_guard, GConnectFlags{});
}

void learn_clock_from(GtkWidget* window, std::shared_ptr<ClickGuard> guard) {
  for (const char* signal : {"key-press-event", "button-press-event"}) {
    g_signal_connect_data(window, signal, G_CALLBACK(note_time), new SharedGuard(guard),
                          release_guard, GConnectFlags{});
  }
}

void hold_presses(ClickGuard& guard, GtkWidget* shown) {
  const std::optional<std::uint32_t> server_time = server_now(guard, shown);
  if (!server_time) {
    return;
  }
  const std::uint32_t now = *server_time;
  // No key is half of a double click: one pressed after the action is meant
  // for the button shown.
  guard.keys_until = now;
  // A click made while a key's action blocked the window is dropped as
  // well; one made after it has no earlier click to be the half of.
  guard.hold_until = guard.pressed ? now + static_cast<std::uint32_t>(double_click_ms(shown)) : now;
}

}  // namespace glyphmark
