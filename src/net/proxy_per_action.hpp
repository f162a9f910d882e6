#pragma once
// One action's proxy lookups: a PAC file can take many seconds to answer,
// or never answer, and an action's requests to one server (a family's
// files) need not wait for it each time.

#include "net/http.hpp"

namespace glyphmark::http {

// `finder`, asked once for each origin; later requests to that origin are
// given its first answer, a lack of one too. Copies share what was asked.
// Empty for an empty finder.
ProxyFinder asking_once_per_origin(ProxyFinder finder);

}  // namespace glyphmark::http
