/*
 * Sends notifications over D-Bus without blocking, as a chain of asynchronous calls that carry on
 * in the main loop. The first notify opens the connection, a capabilities query follows, and only
 * its reply makes the state Ready and releases the queue. Each later reply lowers the count of
 * calls in flight, sends what was held back and reports when nothing is left. A failure before
 * Ready is final and drops the queue.
 */
#include "notifier.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace glyphmark::launcher {

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
// A service that does not answer must not keep the launcher after the
// program has ended.
constexpr int CALL_TIMEOUT_MS = 3000;

}  // namespace

std::string session_bus_address() {
  // An address that is set but empty counts as unset.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat status;
  if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
  // A D-Bus address reserves characters such as commas and semicolons, which a path may contain.
  GCharPtr escaped(g_dbus_address_escape_value(socket.c_str()));
  return std::string("unix:path=") + escaped.get();
}

void Notifier::notify(std::string body, bool urgent, bool replace_last) {
  if (state_ == State::Failed) return;
  // Queued before connecting, because connect can fail at once: fail then clears this entry too
  // and may call the idle callback from inside notify.
  waiting_.push_back({std::move(body), urgent, replace_last});
  if (state_ == State::Unconnected) connect();
  if (state_ == State::Ready) send_waiting();
}

void Notifier::connect() {
  if (address_.empty()) return fail();
  state_ = State::Connecting;
  g_dbus_connection_new_for_address(
      address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, on_connected, this);
}

void Notifier::on_connected(GObject*, GAsyncResult* result, gpointer self) noexcept {
  auto* notifier = static_cast<Notifier*>(self);
  notifier->bus_ = take_ref(g_dbus_connection_new_for_address_finish(result, nullptr));
  // The state stays Connecting until the capabilities arrive, so idle() is false throughout.
  if (!notifier->bus_) return notifier->fail();
  // Also tells whether there is a service at all before anything is sent.
  g_dbus_connection_call(notifier->bus_.get(), SERVICE, PATH, INTERFACE, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
                         on_capabilities, self);
}

void Notifier::on_capabilities(GObject* source, GAsyncResult* result, gpointer self) noexcept {
  auto* notifier = static_cast<Notifier*>(self);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return notifier->fail();
  FreeablePtr<GVariant, g_variant_unref> owned(reply);
  const gchar** names = nullptr;
  g_variant_get(reply, "(^a&s)", &names);
  // "^a&s" allocates only the array. The strings belong to the reply, which must outlive their
  // use.
  FreeablePtr<const gchar*, g_free> capabilities(names);
  for (const gchar* const* at = names; *at; ++at) {
    if (std::string_view(*at) == "body-markup") notifier->markup_ = true;
  }
  notifier->state_ = State::Ready;
  notifier->send_waiting();
}

// Sends in order. A replacing entry at the front holds back all behind it until no call is in
// flight, and on_notified resumes the loop. With A in flight and B replacing it, A's reply brings
// id 7 and B then goes out with 7.
void Notifier::send_waiting() {
  for (; !waiting_.empty(); waiting_.pop_front()) {
    const Waiting& next = waiting_.front();
    // The id of the one to replace comes with the reply to its call.
    if (next.replace_last && in_flight_ > 0) return;
    // With markup, "a < b" must go out as "a &lt; b" to be shown as written.
    GCharPtr escaped(markup_ ? g_markup_escape_text(next.body.c_str(), -1)
                             : g_strdup(next.body.c_str()));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(GLYPHMARK_APP_ID));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(next.urgent ? 2 : 1));
    const gchar* const no_actions[] = {nullptr};
    // 0 asks for a new notification, which is also what a replacement gets when none was
    // delivered.
    const guint32 replaces = next.replace_last ? last_id_ : 0;
    GVariant* arguments = g_variant_new("(susss^asa{sv}i)", "Glyphmark", replaces, "quillery",
                                        "Glyphmark", escaped.get(), no_actions, &hints, -1);
    ++in_flight_;
    g_dbus_connection_call(bus_.get(), SERVICE, PATH, INTERFACE, "Notify", arguments,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
                           on_notified, this);
  }
}

void Notifier::on_notified(GObject* source, GAsyncResult* result, gpointer self) noexcept {
  auto* notifier = static_cast<Notifier*>(self);
  // A failed call keeps the earlier id but still counts as finished below, so it cannot hold up
  // idle().
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
    g_variant_get(reply, "(u)", &notifier->last_id_);
    g_variant_unref(reply);
  }
  // Lowered before send_waiting, which would otherwise still see this call in flight and leave a
  // replacing entry waiting.
  --notifier->in_flight_;
  notifier->send_waiting();
  notifier->check_idle();
}

void Notifier::fail() {
  state_ = State::Failed;
  waiting_.clear();
  check_idle();
}

void Notifier::check_idle() {
  if (idle() && on_idle_) on_idle_();
}

}  // namespace glyphmark::launcher
