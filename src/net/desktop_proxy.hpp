#pragma once
// The path the desktop names for each request: GIO's proxy resolver, which
// reads GNOME's settings, a PAC file or the environment (through
// glib-networking and libproxy), as WebKit's preview does.

#include <gio/gio.h>

#include "net/http.hpp"

namespace glyphmark {

// Asks `resolver` for each request's proxy and hands its first answer on in
// libcurl's form: "direct://" as none, a SOCKS proxy as one that looks names
// up itself, as GIO's own SOCKS client has it do. A lookup that fails, and
// GIO's stand-in resolver (there when no proxy module is installed), have no
// say.
http::ProxyFinder proxy_finder(GProxyResolver* resolver);

// proxy_finder of the desktop's resolver, g_proxy_resolver_get_default().
http::ProxyFinder desktop_proxy_finder();

}  // namespace glyphmark
