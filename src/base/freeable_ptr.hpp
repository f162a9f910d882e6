#pragma once
// One owning holder for every C handle that a single function frees, so that
// no deleter is written by hand: FreeablePtr<CURL, curl_easy_cleanup>.

#include <memory>

namespace glyphmark {

template <auto Free>
struct FreeFn {
  template <class T>
  void operator()(T* handle) const noexcept {
    Free(handle);
  }
};

template <class T, auto Free>
using FreeablePtr = std::unique_ptr<T, FreeFn<Free>>;

}  // namespace glyphmark
