/*
 * Runs the default GLib main context on the calling thread until a condition holds or a timer
 * fires. A blocking iteration returns only when some source is dispatched, so each wait here has a
 * timeout source.
 */
#include "main_loop.hpp"

#include <glib.h>

namespace glyphmark::testing {

namespace {

// Wakes the context at the deadline so that a blocking iteration returns.
gboolean wake(gpointer flag) noexcept {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

gboolean keep_waking(gpointer) noexcept {
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool expired = false;
  guint timer = g_timeout_add(static_cast<guint>(timeout.count()), wake, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // An expired timer has already removed itself. One still pending must go now, because it points
  // at the local `expired`.
  if (!expired) g_source_remove(timer);
  return done();
}

bool run_until_polled(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const guint waker = g_timeout_add(20, keep_waking, nullptr);
  const bool reached = run_until(done, bound);
  g_source_remove(waker);
  return reached;
}

void run_for(std::chrono::milliseconds duration) {
  bool expired = false;
  g_timeout_add(static_cast<guint>(duration.count()), wake, &expired);
  while (!expired) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace glyphmark::testing
