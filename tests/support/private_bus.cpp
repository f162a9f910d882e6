/*
 * Starts a dbus-daemon on a configuration written to a fresh temporary directory, and takes the
 * bus's address from the line the daemon prints. The directory holds both the configuration and
 * the socket, so it has to outlive the process. A separate function asks the session's own bus
 * where its accessibility bus is.
 */
#include "private_bus.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_home.hpp"

namespace glyphmark::testing {

namespace {

// The own="*" rule lets a test claim any name here, such as that of a desktop service it stands in
// for.
constexpr const char* CONFIG = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  @SERVICES@
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateBus::PrivateBus(Services services) : dir_(make_temp_dir()) {
  std::string config = CONFIG;
  config.replace(config.find("@DIR@"), 5, dir_);
  config.replace(config.find("@SERVICES@"), 10,
                 services == Services::TheSessions ? "<standard_session_servicedirs/>" : "");
  write_file(dir_ + "/bus.conf", config);
  const std::string config_arg = "--config-file=" + dir_ + "/bus.conf";
  GErrorHolder error;
  daemon_ =
      take_ref(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, error, "dbus-daemon",
                                config_arg.c_str(), "--nofork", "--print-address=1", nullptr));
  if (!daemon_) {
    ADD_FAILURE() << "cannot start dbus-daemon: " << error->message;
    return;
  }
  // The daemon writes its address once it listens, or ends.
  Ref<GDataInputStream> out =
      take_ref(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
  GCharPtr line(g_data_input_stream_read_line(out.get(), nullptr, nullptr, error));
  // At the end of the output the line is null with no error set, so there is no message to print.
  // The address stays empty, and the destructor still ends the daemon.
  if (!line) {
    ADD_FAILURE() << "dbus-daemon gave no address";
    return;
  }
  address_ = line.get();
}

PrivateBus::~PrivateBus() {
  if (daemon_) {
    g_subprocess_force_exit(daemon_.get());
    // Waiting reaps the killed process, so the daemon is gone before its directory is deleted.
    g_subprocess_wait(daemon_.get(), nullptr, nullptr);
  }
  remove_tree(dir_);
}

std::string session_accessibility_bus() {
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!session || !*session) return {};
  GErrorHolder error;
  // MESSAGE_BUS_CONNECTION makes GDBus say Hello, without which a bus routes no calls.
  Ref<GDBusConnection> bus = take_ref(g_dbus_connection_new_for_address_sync(
      session,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error));
  if (!bus) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error);
  if (!reply) return {};
  const gchar* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  // The address points into the reply, so it is copied before the unref.
  std::string result = address;
  g_variant_unref(reply);
  return result;
}

}  // namespace glyphmark::testing
