#pragma once
// The three interfaces of the service that the program uses, served from a
// demo catalogue: the web-font list, the CSS API and the font files.

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include "demo_catalogue.hpp"

namespace glyphmark::demo {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Serves GET requests whose path matches `pattern` (a regular expression).
using AddRoute = std::function<void(const std::string& pattern, Handler handler)>;

// The request paths served, for whoever routes them.
inline constexpr const char* LIST_PATH = "/webfonts/v1/webfonts";
inline constexpr const char* CSS_PATH = "/css";
inline constexpr const char* FILES_PATTERN = "/s/.+";

// Routes the three interfaces; the catalogue is shared by the handlers.
void add_routes(std::shared_ptr<const DemoCatalogue> catalogue, const AddRoute& add);

// The stylesheet of @font-face rules for a CSS API `family` value such as
// "Open Sans:400,400i,700" (families joined by "|"), or nothing when a family
// is not in the catalogue.
std::optional<std::string> stylesheet(const DemoCatalogue& catalogue, const std::string& family);

// A request target with the value of its `key` parameter hidden, for logs.
std::string without_key(const std::string& target);

}  // namespace glyphmark::demo
