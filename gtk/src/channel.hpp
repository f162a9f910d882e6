#pragma once
// An unbounded first-in, first-out channel for one thread: any number of
// senders, one receiver. It closes when the last sender is gone. Nothing here
// blocks; the task source polls the receiver from the main loop.

#include <glib.h>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace glyphmark {

template <class T>
struct ChannelState {
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {
    ++state_->senders;
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (state_) --state_->senders;
  }

  // Queues the value; false when the receiver is gone. Wakes the main
  // context so that the receiving task is looked at again.
  bool send(T value) const {
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(value));
    g_main_context_wakeup(nullptr);
    return true;
  }

 private:
  std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  // The channel given up is closed for its senders, as by the destructor.
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() {
    if (state_) state_->receiver_alive = false;
  }

  // Something to take: a value, or the news that the channel is closed.
  bool ready() const { return !state_->queue.empty() || state_->senders == 0; }
  // The next value, or nothing when none is queued.
  std::optional<T> try_receive() {
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }
  // No value queued and no sender left.
  bool closed() const { return state_->queue.empty() && state_->senders == 0; }

 private:
  std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace glyphmark
