#include "net/desktop_proxy.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/glib_glue.hpp"

namespace glyphmark {

namespace {

// GIO's answer where libcurl's word differs. GIO's SOCKS 5 client sends the
// name to the proxy, which libcurl does for "socks5h"; a bare "socks" is
// taken as SOCKS 5, as GIO's simple resolver takes it.
constexpr std::pair<std::string_view, std::string_view> CURL_SCHEMES[] = {
    {"socks://", "socks5h://"},
    {"socks5://", "socks5h://"},
};

std::string in_curls_words(std::string proxy) {
  if (proxy == "direct://") return "";
  for (const auto& [gio, curl] : CURL_SCHEMES) {
    if (proxy.starts_with(gio)) return std::string(curl) + proxy.substr(gio.size());
  }
  return proxy;
}

// The resolver GIO falls back on without a proxy module: its "direct://"
// tells nothing of the desktop.
bool is_stand_in(GProxyResolver* resolver) {
  GIOExtensionPoint* point = g_io_extension_point_lookup(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
  GIOExtension* dummy =
      point ? g_io_extension_point_get_extension_by_name(point, "dummy") : nullptr;
  return dummy && G_OBJECT_TYPE(resolver) == g_io_extension_get_type(dummy);
}

using Strings = FreeablePtr<gchar*, g_strfreev>;
using Cancellable = FreeablePtr<GCancellable, g_object_unref>;

// "30 seconds", "1 second", "250 milliseconds".
std::string duration_text(std::chrono::milliseconds duration) {
  const bool in_seconds = duration.count() % 1000 == 0;
  const long long count = in_seconds ? duration.count() / 1000 : duration.count();
  const std::string unit = in_seconds ? " second" : " millisecond";
  return std::to_string(count) + unit + (count == 1 ? "" : "s");
}

// A proxy's address in its parts, its credentials ending at its last "@"
// (a password is not always escaped): "http://" "bob:pw" "127.0.0.1:3128".
struct ProxyAddress {
  std::string scheme;
  std::string credentials;
  std::string place;

  static ProxyAddress of(const std::string& proxy) {
    const std::size_t scheme_end = proxy.find("://");
    const std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const std::size_t at = proxy.rfind('@');
    if (at == std::string::npos || at < start)
      return {proxy.substr(0, start), "", proxy.substr(start)};
    return {proxy.substr(0, start), proxy.substr(start, at - start), proxy.substr(at + 1)};
  }
};

// One lookup's outcome, shared with GIO's callback, which may come after the
// lookup was given up on.
struct Lookup {
  bool ended = false;
  Strings answers;
  GErrorHolder error;
};

void on_lookup_ended(GObject* resolver, GAsyncResult* result, gpointer data) noexcept {
  const std::unique_ptr<std::shared_ptr<Lookup>> lookup(
      static_cast<std::shared_ptr<Lookup>*>(data));
  (*lookup)->answers.reset(
      g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(resolver), result, (*lookup)->error));
  (*lookup)->ended = true;
}

// Enough turns of a finder's context, once its resolver is gone, for what
// the resolver left there.
constexpr int LEFT_OVER_TURNS = 100;
// How long a lookup given up on may take to end once cancelled.
constexpr std::chrono::milliseconds CANCEL_WAIT{1000};

gboolean on_limit(gpointer reached) noexcept {
  *static_cast<bool*>(reached) = true;
  return G_SOURCE_REMOVE;
}

// A resolver asked on a main context of its own, so that a lookup can be
// waited for with a bound wherever the finder is called; copies of the
// finder share it.
struct Asker {
  Asker(Ref<GProxyResolver> asked, std::chrono::milliseconds bound, LookupFailed tell)
      : resolver(std::move(asked)), limit(bound), told(std::move(tell)) {}
  Asker(const Asker&) = delete;
  Asker& operator=(const Asker&) = delete;
  // A resolver that goes leaves work to the context it was asked on (GDBus
  // frees its signal subscriptions there): it is done before the context
  // goes.
  ~Asker() {
    resolver = Ref<GProxyResolver>();
    for (int i = 0; i < LEFT_OVER_TURNS && g_main_context_iteration(context.get(), FALSE); ++i) {
    }
  }

  Ref<GProxyResolver> resolver;
  std::chrono::milliseconds limit;
  LookupFailed told;
  GMainContextPtr context{g_main_context_new()};
  std::mutex one_at_a_time;  // a context is driven by one thread

  // The lookup for `origin` once it ended, or nothing when it has not
  // answered within the limit.
  std::shared_ptr<Lookup> ask(const std::string& origin) {
    const std::lock_guard lock(one_at_a_time);
    g_main_context_push_thread_default(context.get());
    auto lookup = std::make_shared<Lookup>();
    const Cancellable cancellable(g_cancellable_new());
    g_proxy_resolver_lookup_async(resolver.get(), origin.c_str(), cancellable.get(),
                                  on_lookup_ended, new std::shared_ptr<Lookup>(lookup));
    const bool answered = wait_for(*lookup, limit);
    if (!answered) {
      // GIO ends a cancelled lookup at once, and its callback frees what it
      // was handed; one that does not is left to a later lookup's turn.
      g_cancellable_cancel(cancellable.get());
      wait_for(*lookup, CANCEL_WAIT);
    }
    g_main_context_pop_thread_default(context.get());
    return answered ? lookup : nullptr;
  }

  // Runs the context until the lookup has ended or `bound` has passed;
  // whether it ended.
  bool wait_for(const Lookup& lookup, std::chrono::milliseconds bound) {
    bool reached = false;
    const GSourcePtr timer(g_timeout_source_new(static_cast<guint>(bound.count())));
    g_source_set_callback(timer.get(), on_limit, &reached, nullptr);
    g_source_attach(timer.get(), context.get());
    while (!lookup.ended && !reached) g_main_context_iteration(context.get(), TRUE);
    g_source_destroy(timer.get());
    return lookup.ended;
  }

  // GNOME keeps a proxy's user name and password with its HTTP proxy alone,
  // and GIO names the HTTPS proxy without them: a tunnel through the same
  // host and port takes the HTTP proxy's.
  std::optional<std::string> find(const std::string& origin) {
    constexpr std::string_view HTTPS = "https://";
    std::optional<std::string> proxy = answer_for(origin);
    if (!proxy || proxy->empty() || !origin.starts_with(HTTPS)) return proxy;
    const ProxyAddress tunnel = ProxyAddress::of(*proxy);
    if (!tunnel.credentials.empty()) return proxy;
    const std::optional<std::string> plain = answer_for("http://" + origin.substr(HTTPS.size()));
    if (!plain) return proxy;
    const ProxyAddress http = ProxyAddress::of(*plain);
    if (http.credentials.empty() || http.place != tunnel.place) return proxy;
    return tunnel.scheme + http.credentials + "@" + tunnel.place;
  }

  std::optional<std::string> answer_for(const std::string& origin) {
    const std::shared_ptr<Lookup> lookup = ask(origin);
    const std::string after = "; the request goes as http_proxy and https_proxy say";
    if (!lookup) {
      say(Error("the proxy lookup for " + origin + " gave no answer within " +
                duration_text(limit) + after));
      return std::nullopt;
    }
    if (!lookup->answers) {
      say(Error("the proxy lookup for " + origin + " failed" + after,
                Error(lookup->error.get() ? lookup->error->message : "no reason given")));
      return std::nullopt;
    }
    if (!lookup->answers.get()[0]) return std::nullopt;
    return in_curls_words(lookup->answers.get()[0]);
  }

  void say(const Error& why) const {
    if (told) told(why);
  }
};

}  // namespace

http::ProxyFinder proxy_finder(GProxyResolver* resolver, std::chrono::milliseconds limit,
                               LookupFailed told) {
  if (is_stand_in(resolver)) return {};
  auto asker = std::make_shared<Asker>(add_ref(resolver), limit, std::move(told));
  return [asker](const std::string& origin) { return asker->find(origin); };
}

http::ProxyFinder desktop_proxy_finder(std::chrono::milliseconds limit, LookupFailed told) {
  return proxy_finder(g_proxy_resolver_get_default(), limit, std::move(told));
}

}  // namespace glyphmark
