/*
 * Blocks a server thread in pass() until the test calls open(), through flags and a condition
 * variable that copies of a Gate share.
 */
#include "gate.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace glyphmark::testing {

struct Gate::State {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  bool reached = false;
};

Gate::Gate() : state_(std::make_shared<State>()) {}

void Gate::open() {
  {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
  }
  state_->opened.notify_all();
}

void Gate::pass() const {
  std::unique_lock lock(state_->mutex);
  state_->reached = true;
  // The predicate is tested before waiting, so a gate already open lets callers through.
  state_->opened.wait_for(lock, std::chrono::minutes(1), [this] { return state_->open; });
}

bool Gate::reached() const {
  std::lock_guard lock(state_->mutex);
  return state_->reached;
}

}  // namespace glyphmark::testing
