#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus. Nothing waits for them: the bus is reached on the first one,
// and without a bus or a service each is dropped.

#include <gio/gio.h>

#include <deque>
#include <functional>
#include <string>

#include "base/glib_glue.hpp"

namespace glyphmark::launcher {

// The session bus's address, or empty when there is none. GLib, asked for
// the session bus, would start a bus of its own for the display, and that
// bus would outlive the program.
std::string session_bus_address();

class Notifier {
 public:
  // An empty address: every notification is dropped.
  explicit Notifier(std::string bus_address) : address_(std::move(bus_address)) {}
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Summary "Glyphmark", `body` as the text. An urgent one stays until the
  // person dismisses it. With `replace_last`, it takes the place of the last
  // one sent.
  void notify(std::string body, bool urgent, bool replace_last = false);

  // Whether every notification has been delivered or dropped.
  bool idle() const { return state_ != State::Connecting && waiting_.empty() && in_flight_ == 0; }
  // Called whenever the notifier becomes idle. The calls still in flight
  // refer to this object, so the main context must not run once it is gone.
  void on_idle(std::function<void()> callback) { on_idle_ = std::move(callback); }

 private:
  enum class State { Unconnected, Connecting, Ready, Failed };
  struct Waiting {
    std::string body;
    bool urgent;
    bool replace_last;
  };

  void connect();
  void send_waiting();
  void fail();
  void check_idle();
  static void on_connected(GObject* source, GAsyncResult* result, gpointer self) noexcept;
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer self) noexcept;
  static void on_notified(GObject* source, GAsyncResult* result, gpointer self) noexcept;

  std::string address_;
  State state_ = State::Unconnected;
  Ref<GDBusConnection> bus_;
  bool markup_ = false;  // the service reads the body as markup
  std::deque<Waiting> waiting_;
  int in_flight_ = 0;
  guint32 last_id_ = 0;  // the service's id of the last one delivered
  std::function<void()> on_idle_;
};

}  // namespace glyphmark::launcher
