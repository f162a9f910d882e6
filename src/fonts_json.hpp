#pragma once
// Reading the catalogue's JSON document from a byte stream as it arrives.

#include "byte_source.hpp"
#include "fonts.hpp"

namespace glyphmark {

// Reads one catalogue document, pulling the source in fixed chunks as it goes.
// On a fault the Error's message is the whole text, ending with its position
// ("missing field `kind` at line 1 column 12"): a fault of the document's form
// is placed at the last byte read (the closing quote or last digit of the
// offending token, or the bracket that opens or closes the offending map or
// sequence), a lexical fault at the byte the reader stopped on. Lines count
// from 1, columns in bytes from 1. A failing source gives its own error.
// A string or number longer than a mebibyte fails at its last byte within
// the limit, which the message names; no more of it is ever held.
Result<FontsList> read_fonts_list(const ByteSource& source);

}  // namespace glyphmark
