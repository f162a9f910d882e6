#pragma once
// Install and Uninstall take one place in the header bar, and each action
// shows the other in the place of the one clicked. A press meant for the
// button before, the second half of a double click or a click made while the
// action blocked the window, must not reach the button shown after it.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

namespace glyphmark {

struct ClickGuard {
  // The latest press let through: its time stamp from the display server,
  // and the monotonic time when it was handled here. Together they turn
  // "now" into the server's clock, whose time stamps the queued presses bear.
  bool pressed = false;
  std::uint32_t press_time = 0;
  std::int64_t press_seen_us = 0;
  // Presses stamped before this are dropped.
  bool holding = false;
  std::uint32_t hold_until = 0;
};

// Drops the presses on `button` that the guard holds back; every press let
// through is remembered.
void guard_presses(GtkButton* button, std::shared_ptr<ClickGuard> guard);

// After an action has put `shown` in the place of the button clicked: holds
// back every press made until now, and for the double-click time after it.
void hold_presses(ClickGuard& guard, GtkWidget* shown);

}  // namespace glyphmark
