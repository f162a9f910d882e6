/*
 * Decides whether a client's copy of an answer is still good and labels answers so that the
 * question can be asked. answer_cacheable derives the tag from the content, sets the caching
 * headers and then lets is_current compare them with the request. Tags are compared with their
 * quotes on, and times in whole seconds of UTC.
 */
#include "demo_cache.hpp"

#include <cstdint>
#include <cstdio>

namespace glyphmark::demo {

namespace {

constexpr const char* IMF_FIXDATE = "%a, %d %b %Y %H:%M:%S GMT";

// Weak comparison, as If-None-Match asks: "W/" is ignored on either side.
bool names_tag(std::string_view list, std::string_view etag) {
  for (std::size_t at = 0; at < list.size();) {
    at = list.find_first_not_of(" \t,", at);
    if (at == std::string_view::npos) break;
    if (list[at] == '*') return true;
    if (list.substr(at, 2) == "W/") at += 2;
    // A tag runs from quote to quote, so a comma inside it does not split it. An unquoted or
    // unclosed entry ends the search with no match.
    const std::size_t end =
        at < list.size() && list[at] == '"' ? list.find('"', at + 1) : std::string_view::npos;
    if (end == std::string_view::npos) return false;
    if (list.substr(at, end + 1 - at) == etag) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::string etag_of(std::string_view content) {
  std::uint64_t hash = 0xcbf29ce484222325;  // 64-bit FNV-1a
  for (char byte : content) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3;
  // Two quotes, sixteen hex digits and the closing null make 19.
  char text[19];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

std::string http_date(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  return std::string(text, std::strftime(text, sizeof text, IMF_FIXDATE, &parts));
}

std::optional<std::time_t> parse_http_date(const std::string& text) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), IMF_FIXDATE, &parts);
  // Anything left after "GMT" makes the date invalid.
  if (!end || *end != '\0') return std::nullopt;
  return timegm(&parts);
}

bool is_current(const httplib::Request& request, const std::string& etag,
                std::time_t last_modified) {
  // A tag that does not match settles the matter, even if the date would have passed.
  if (request.has_header("If-None-Match"))
    return names_tag(request.get_header_value("If-None-Match"), etag);
  if (!request.has_header("If-Modified-Since")) return false;
  const auto since = parse_http_date(request.get_header_value("If-Modified-Since"));
  return since && last_modified <= *since;
}

bool answer_cacheable(const httplib::Request& request, httplib::Response& response,
                      std::string_view content, std::time_t last_modified, const char* caching) {
  const std::string etag = etag_of(content);
  // Set before the check so that a 304 carries the same headers as a full answer.
  response.set_header("Cache-Control", caching);
  response.set_header("ETag", etag);
  response.set_header("Last-Modified", http_date(last_modified));
  if (!is_current(request, etag, last_modified)) return false;
  response.status = 304;
  return true;
}

}  // namespace glyphmark::demo
