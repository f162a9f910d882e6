#pragma once
// The program's settings, read from the environment and the settings file.
// The program writes none of them.
//
//   GLYPHMARK_API_KEY   the service API key; else `api-key` in the group
//                       [Google Fonts] of $XDG_CONFIG_HOME/glyphmark/settings.ini
//                       (~/.config/glyphmark/settings.ini)
//                       White space around the key is no part of it; the file
//                       may begin with a UTF-8 byte-order mark and end its
//                       lines with CRLF. Only a regular file of at most
//                       64 KiB is read.
//   GLYPHMARK_API_URL   scheme, host and port of the web-font list endpoint
//   GLYPHMARK_CSS_URL   scheme, host and port of the CSS API
//   CURL_CA_BUNDLE      a PEM file of certificates to trust instead of the system's
//   http_proxy, https_proxy, all_proxy (either case)
//                       only the user names and passwords they hold, to
//                       be hidden: libcurl and libproxy read them for
//                       themselves

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace glyphmark {

inline constexpr const char* DEFAULT_API_URL = "https://www.googleapis.com";
inline constexpr const char* DEFAULT_CSS_URL = "http://fonts.googleapis.com";

struct Settings {
  // The key, or why there is none usable. No message ever repeats the key.
  Result<std::string> api_key = Error("no API key");
  std::string api_url = DEFAULT_API_URL;  // no trailing "/"
  std::string css_url = DEFAULT_CSS_URL;  // no trailing "/"
  std::string ca_bundle;                  // empty: the system's trust store
  // What no line may show, as the key: proxy_secrets of each proxy the
  // environment names.
  std::vector<std::string> proxy_secrets;
};

// Reads the settings now. The program does so once, at start, and hands the
// values down.
Settings load_settings();

// Whether a text has the form of a service key: 39 ASCII letters, digits,
// "_" or "-" (the service's keys do contain hyphens).
bool is_valid_api_key(std::string_view key);

}  // namespace glyphmark
