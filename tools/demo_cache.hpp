#pragma once
// What makes the demo's answers cacheable as the service's are: how long a
// client may keep them, the validators that name one version of an answer,
// and a 304 for a client whose copy is still that version.

#include <httplib.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace glyphmark::demo {

// The service's own Cache-Control values.
inline constexpr const char* FONT_FILE_CACHING = "public, max-age=31536000, immutable";
inline constexpr const char* STYLESHEET_CACHING = "public, max-age=86400";

// A strong entity tag for exactly these bytes.
std::string etag_of(std::string_view content);

// The IMF-fixdate form HTTP uses ("Sun, 06 Nov 1994 08:49:37 GMT"), and back;
// text of any other form is nothing.
std::string http_date(std::time_t time);
std::optional<std::time_t> parse_http_date(const std::string& text);

// Whether the client's copy is the version of that tag and time: by
// If-None-Match when the request has one, else by If-Modified-Since.
bool is_current(const httplib::Request& request, const std::string& etag,
                std::time_t last_modified);

// Marks the answer of `content` cacheable as `caching` says, with its
// validators; true when it became a 304 because the client's copy is current.
bool answer_cacheable(const httplib::Request& request, httplib::Response& response,
                      std::string_view content, std::time_t last_modified, const char* caching);

}  // namespace glyphmark::demo
