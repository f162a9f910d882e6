#pragma once
// Install and Uninstall take one place in the header bar, and each action
// shows the other in the place of the one clicked, and gives it the focus the
// clicked one had. A press meant for the button before, the second half of a
// double click or a click or key made while the action blocked the window,
// must not reach the button shown after it.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace glyphmark {

struct ClickGuard {
  // How far the display server's clock, whose time stamps the queued input
  // bears, is behind the monotonic clock here, in milliseconds: the least of
  // any press or key let through, or seen by the window; none before any
  // input. Input handled late, behind a blocking action, seems further
  // behind than it is. Used where the server cannot be asked its time, as on
  // Wayland.
  std::optional<std::uint32_t> server_lag_ms;
  // Whether a pointer press was among them: without one no click is there to
  // repeat.
  bool pressed = false;
  // Presses stamped before this are dropped; none once one after it came.
  std::optional<std::uint32_t> hold_until;
  // Activating keys stamped before this are dropped; likewise.
  std::optional<std::uint32_t> keys_until;
};

// Drops the presses and the activating keys on `button` that the guard holds
// back; every one let through is remembered.
void guard_presses(GtkButton* button, std::shared_ptr<ClickGuard> guard);

// Reads the display server's clock from every key and press `window` sees
// as well: the more input, the likelier some was handled at once.
void learn_clock_from(GtkWidget* window, std::shared_ptr<ClickGuard> guard);

// After an action has put `shown` in the place of the button clicked: holds
// back every press and every activating key made until now, and presses for
// the double-click time after it when a press has been seen.
void hold_presses(ClickGuard& guard, GtkWidget* shown);

}  // namespace glyphmark
