#pragma once
// Fetching the catalogue from the web-font list.

#include <string>

#include "base/result.hpp"
#include "catalogue/fonts.hpp"
#include "net/http.hpp"

namespace glyphmark {

// Where the web-font list is and what a request to it carries.
struct Service {
  std::string api_url;  // scheme, host and port; no trailing "/"
  // The key, or why there is none usable: then nothing is sent.
  Result<std::string> api_key;
  http::Options http;
};

// Fetches the whole catalogue in the given order from the web-font list.
Result<FontsList> obtain(Sorting sorting, const Service& service);

}  // namespace glyphmark
