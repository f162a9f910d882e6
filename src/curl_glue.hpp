#pragma once
// Owning holders for libcurl's handles.

#include <curl/curl.h>

#include <memory>

namespace glyphmark::curl {

struct EasyCleanup {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct MultiCleanup {
  void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
using Multi = std::unique_ptr<CURLM, MultiCleanup>;

}  // namespace glyphmark::curl
