#pragma once
// Owning holders for libcurl's handles.

#include <curl/curl.h>

#include "base/freeable_ptr.hpp"

namespace glyphmark::curl {

using Easy = FreeablePtr<CURL, curl_easy_cleanup>;
using Multi = FreeablePtr<CURLM, curl_multi_cleanup>;
using Url = FreeablePtr<CURLU, curl_url_cleanup>;

}  // namespace glyphmark::curl
