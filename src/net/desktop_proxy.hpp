#pragma once
// The path the desktop names for each request: GIO's proxy resolver, which
// reads GNOME's settings, a PAC file or the environment (through
// glib-networking and libproxy), as WebKit's preview does.

#include <gio/gio.h>

#include <chrono>
#include <functional>

#include "base/error.hpp"
#include "net/http.hpp"

namespace glyphmark {

// Told of each lookup that gave no answer, and why: the request then goes as
// libcurl's reading of http_proxy, https_proxy and no_proxy says.
using LookupFailed = std::function<void(const Error& why)>;

// Asks `resolver` for each request's proxy and hands its first answer on in
// libcurl's form: "direct://" as none, a SOCKS proxy as one that looks names
// up itself, as GIO's own SOCKS client has it do. A lookup that fails, or
// that has not answered within `limit` and is given up on, has no say, and
// `told` hears of it; nor has GIO's stand-in resolver (there when no proxy
// module is installed). GNOME keeps a proxy's user name and password with
// its HTTP proxy alone: an HTTPS proxy named without them, of the same host
// and port as the HTTP one, takes them.
http::ProxyFinder proxy_finder(GProxyResolver* resolver,
                               std::chrono::milliseconds limit = std::chrono::seconds(30),
                               LookupFailed told = {});

// proxy_finder of the desktop's resolver, g_proxy_resolver_get_default().
http::ProxyFinder desktop_proxy_finder(std::chrono::milliseconds limit, LookupFailed told);

}  // namespace glyphmark
