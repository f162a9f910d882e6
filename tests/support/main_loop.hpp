#pragma once
// Iterating the default main context in a test, always with a time bound.

#include <chrono>
#include <functional>

namespace glyphmark::testing {

// Iterates the default main context until `done` holds or `timeout` has
// passed; returns done(). The bound only stops a hang: a web view's first
// load on a busy two-core machine takes many seconds.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Like run_until, for conditions outside the main loop (another process's
// window or files): the loop is woken every few milliseconds to look again.
bool run_until_polled(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(30));

// Iterates the default main context for the given time, dispatching
// whatever becomes ready.
void run_for(std::chrono::milliseconds duration);

}  // namespace glyphmark::testing
