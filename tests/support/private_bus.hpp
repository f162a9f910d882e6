#pragma once
// A D-Bus message bus of the test's own: a dbus-daemon that knows no
// services, so that nothing but what the test puts there answers on it; or
// one that starts the session's services (GIO's PAC runner, say) for this
// test alone.

#include <gio/gio.h>

#include <string>

#include "base/glib_glue.hpp"

namespace glyphmark::testing {

class PrivateBus {
 public:
  enum class Services { None, TheSessions };
  // Fails the test when the daemon does not come up.
  explicit PrivateBus(Services services = Services::None);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The address to give as DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }

 private:
  std::string dir_;
  Ref<GSubprocess> daemon_;
  std::string address_;
};

// The accessibility bus of the session this test runs in, for a program on
// a private bus to be reached over AT-SPI (AT_SPI_BUS_ADDRESS); empty when
// there is none.
std::string session_accessibility_bus();

}  // namespace glyphmark::testing
