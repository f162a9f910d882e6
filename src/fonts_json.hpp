#pragma once
// Reading the catalogue's JSON document from a byte stream as it arrives.

#include <cstddef>
#include <functional>

#include "fonts.hpp"

namespace glyphmark {

// Pulls the next bytes of the document into `buffer`: the count, 0 at the end,
// or the transfer's error.
using ByteSource = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

// Reads one catalogue document. On a fault the Error's message is the reader's
// message with its position ("missing field `kind` at line 1 column 2"); a
// failing source gives its own error's text as the message.
Result<FontsList> read_fonts_list(const ByteSource& source);

}  // namespace glyphmark
