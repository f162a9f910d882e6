#pragma once
// Owning holders for libcurl's handles.

#include <curl/curl.h>

#include "freeable_ptr.hpp"

namespace glyphmark::curl {

using Easy = FreeablePtr<CURL, curl_easy_cleanup>;
using Multi = FreeablePtr<CURLM, curl_multi_cleanup>;

}  // namespace glyphmark::curl
