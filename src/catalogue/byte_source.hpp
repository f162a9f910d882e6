#pragma once
// Where a streamed reader gets its bytes.

#include <cstddef>
#include <functional>

#include "base/result.hpp"

namespace glyphmark {

// Pulls the next bytes into `buffer`: the count, 0 at the end, or the
// transfer's error.
using ByteSource = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

}  // namespace glyphmark
