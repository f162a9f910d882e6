/*
 * Serves the notification interface over a D-Bus connection of its own and keeps each Notify call
 * for the test to inspect. The constructor connects, registers the object and then asks for the
 * bus name, in that order, so that a client which finds the name also finds the object behind it.
 * Calls then arrive in on_call(), which answers them and appends to received_, and shown() folds
 * that log into what is on screen. There is no lock: GDBus dispatches the calls in the
 * thread-default main context of the thread that built the stub.
 */
#include "notification_stub.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace glyphmark::testing {

namespace {

// GDBus checks incoming calls against this description before on_call() sees them. That is why
// on_call() can unpack the arguments without testing their types and can treat its last branch as
// Notify. A method added here needs a branch there.
constexpr const char* INTERFACE_XML = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// DBUS_NAME_FLAG_DO_NOT_QUEUE, and the reply of a name now ours.
constexpr guint32 DO_NOT_QUEUE = 4, PRIMARY_OWNER = 1;

}  // namespace

NotificationStub::NotificationStub(const std::string& bus_address, bool markup) : markup_(markup) {
  GErrorHolder error;
  bus_ = take_ref(g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error));
  if (!bus_) {
    ADD_FAILURE() << "cannot reach the bus: " << error->message;
    return;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  registration_ =
      g_dbus_connection_register_object(bus_.get(), "/org/freedesktop/Notifications",
                                        node->interfaces[0], &vtable, this, nullptr, error);
  g_dbus_node_info_unref(node);
  if (!registration_) {
    ADD_FAILURE() << "cannot serve the notification interface: " << error->message;
    return;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", DO_NOT_QUEUE),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error);
  if (!reply) {
    ADD_FAILURE() << "cannot ask for the name: " << error->message;
    return;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  EXPECT_EQ(result, PRIMARY_OWNER) << "org.freedesktop.Notifications has another owner";
}

// Folds the log by id, keeping the position of the first notification with that id. Calls with ids
// 1, 2 and 1 again give two entries, the newer 1 still in front of 2.
std::vector<Notification> NotificationStub::shown() const {
  std::vector<Notification> result;
  for (const Notification& notification : received_) {
    auto same = std::find_if(result.begin(), result.end(),
                             [&](const Notification& n) { return n.id == notification.id; });
    if (same != result.end())
      *same = notification;
    else
      result.push_back(notification);
  }
  return result;
}

// The registration holds a bare pointer to this stub, so it has to end before the object does.
NotificationStub::~NotificationStub() {
  if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
}

void NotificationStub::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) noexcept {
  auto* stub = static_cast<NotificationStub*>(self);
  const std::string name = method;
  if (name == "GetCapabilities") {
    const gchar* const with_markup[] = {"body", "body-markup", nullptr};
    const gchar* const plain[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(^as)", stub->markup_ ? with_markup : plain));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "stub", "glyphmark tests", "1", "1.2"));
  } else if (name == "CloseNotification") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    // The "&" strings point into `parameters` and are copied into the Notification below. The "@"
    // values are new references, which is why both are released by hand.
    const gchar *app_name, *icon, *summary, *body;
    guint32 replaces;
    GVariant *actions, *hints;
    gint32 timeout;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    Notification got{app_name, icon, summary, body, -1, 0, replaces, {}};
    guchar urgency = 0;
    // The lookup fails when the hint is absent or is not a byte, and urgency then stays at -1.
    if (g_variant_lookup(hints, "urgency", "y", &urgency)) got.urgency = urgency;
    GCharPtr text(g_variant_print(parameters, TRUE));
    got.arguments = text.get();
    g_variant_unref(actions);
    g_variant_unref(hints);
    const bool replacing = std::any_of(stub->received_.begin(), stub->received_.end(),
                                       [&](const Notification& n) { return n.id == replaces; });
    // The log also counts replacements, so new ids may skip numbers but never repeat: after 1, 2
    // and a replacement of 1, the next is 4. Ids start at 1, so a `replaces` of 0 matches nothing,
    // and an unknown id gets a new one.
    got.id = replacing ? replaces : static_cast<guint32>(stub->received_.size() + 1);
    const guint32 id = got.id;
    stub->received_.push_back(std::move(got));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  }
}

}  // namespace glyphmark::testing
