#include "net/desktop_proxy.hpp"

#include <memory>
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

}  // namespace

http::ProxyFinder proxy_finder(GProxyResolver* resolver) {
  if (is_stand_in(resolver)) return {};
  // Copies of the finder share one reference to the resolver.
  std::shared_ptr<GProxyResolver> held(G_PROXY_RESOLVER(g_object_ref(resolver)), g_object_unref);
  return [held](const std::string& origin) -> std::optional<std::string> {
    GErrorHolder error;
    Strings answers(g_proxy_resolver_lookup(held.get(), origin.c_str(), nullptr, error));
    if (!answers || !answers.get()[0]) return std::nullopt;
    return in_curls_words(answers.get()[0]);
  };
}

http::ProxyFinder desktop_proxy_finder() {
  return proxy_finder(g_proxy_resolver_get_default());
}

}  // namespace glyphmark
