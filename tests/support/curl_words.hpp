#pragma once
// What libcurl says of the faults the tests cause. Its wording changes between
// versions (7.88 on Debian 12, 8.14 on Debian 13), so each fault has the words
// of every version, "|" between them.

#include <algorithm>
#include <string>
#include <string_view>

namespace glyphmark::testing {

// A body that ends before its length, over HTTP or TLS.
inline constexpr std::string_view CUT_OFF_BODY =
    "transfer closed with|end of response with|unexpected eof while reading";
// A connection not made in time.
inline constexpr std::string_view CONNECT_TIMED_OUT =
    "Timeout was reached|Connection timed out after";
// A name not looked up in time.
inline constexpr std::string_view RESOLVING_TIMED_OUT = "Resolving timed out after";
// A gzip transfer coding that libcurl 8 refuses, not having asked for it,
// where 7.88 decoded it.
inline constexpr std::string_view UNASKED_GZIP = "Unsolicited Transfer-Encoding (gzip) found";
// A connection refused.
inline constexpr std::string_view REFUSED_CONNECTION =
    "Couldn't connect to server|Could not connect to server";

// A proxy's answer to CONNECT that is no HTTP head.
inline constexpr std::string_view NO_TUNNEL =
    "CONNECT tunnel failed|Invalid response header|Weird server reply";

// A proxy that never answers CONNECT.
inline constexpr std::string_view TUNNEL_TIMED_OUT =
    "Proxy CONNECT aborted due to timeout|Connection timed out after|Timeout was reached";

// A transfer slower than the lowest speed for too long.
inline constexpr std::string_view TOO_SLOW = "Operation too slow";

// Whether `text` holds any of the "|"-separated `words`.
inline bool says_any(const std::string& text, std::string_view words) {
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(words.find('|', start), words.size());
    if (text.find(words.substr(start, end - start)) != std::string::npos) return true;
    if (end == words.size()) return false;
    start = end + 1;
  }
}

}  // namespace glyphmark::testing
