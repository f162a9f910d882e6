#include "ui/click_guard.hpp"

#include <utility>

namespace glyphmark {

namespace {

using SharedGuard = std::shared_ptr<ClickGuard>;

// Server time stamps are milliseconds that wrap around after 49 days.
bool earlier(std::uint32_t time, std::uint32_t than) {
  return static_cast<std::int32_t>(time - than) < 0;
}

gboolean filter_press(GtkWidget*, GdkEventButton* event, gpointer data) noexcept {
  ClickGuard& guard = **static_cast<SharedGuard*>(data);
  if (guard.holding && earlier(event->time, guard.hold_until)) return GDK_EVENT_STOP;
  guard.holding = false;
  if (event->type == GDK_BUTTON_PRESS) {
    guard.pressed = true;
    guard.press_time = event->time;
    guard.press_seen_us = g_get_monotonic_time();
  }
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

}  // namespace

void guard_presses(GtkButton* button, std::shared_ptr<ClickGuard> guard) {
  g_signal_connect_data(button, "button-press-event", G_CALLBACK(filter_press),
                        new SharedGuard(std::move(guard)), release_guard, GConnectFlags{});
}

void hold_presses(ClickGuard& guard, GtkWidget* shown) {
  // Without a press there is no server time to start from; nor a click to
  // repeat.
  if (!guard.pressed) return;
  const std::int64_t since_press_ms = (g_get_monotonic_time() - guard.press_seen_us) / 1000;
  guard.hold_until = guard.press_time + static_cast<std::uint32_t>(since_press_ms) +
                     static_cast<std::uint32_t>(double_click_ms(shown));
  guard.holding = true;
}

}  // namespace glyphmark
