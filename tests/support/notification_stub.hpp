#pragma once
// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on a bus, answers as a real service does and
// records every notification. Calls are served while the main loop runs.

#include <gio/gio.h>

#include <string>
#include <vector>

#include "base/glib_glue.hpp"

namespace glyphmark::testing {

struct Notification {
  std::string app_name, icon, summary, body;
  int urgency = -1;       // the "urgency" hint; -1 when not given
  guint32 id = 0;         // as the stub gave it
  guint32 replaces = 0;   // the id of the one this takes the place of, or 0
  std::string arguments;  // the whole call as GVariant text
};

class NotificationStub {
 public:
  // Fails the test when the name cannot be had. With `markup`, the service
  // says that it reads bodies as markup.
  explicit NotificationStub(const std::string& bus_address, bool markup = false);
  ~NotificationStub();
  NotificationStub(const NotificationStub&) = delete;
  NotificationStub& operator=(const NotificationStub&) = delete;

  // Every call of Notify, in order.
  const std::vector<Notification>& received() const { return received_; }
  // What a person sees: one that replaces another takes its place.
  std::vector<Notification> shown() const;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) noexcept;

  Ref<GDBusConnection> bus_;
  guint registration_ = 0;
  bool markup_;
  std::vector<Notification> received_;
};

}  // namespace glyphmark::testing
