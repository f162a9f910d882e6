#pragma once
// Bodies compressed as a server may send them, made by the test.

#include <cstddef>
#include <string>
#include <string_view>

namespace glyphmark::testing {

// `bytes` as a gzip stream.
std::string gzip(std::string_view bytes);

// A gzip stream of a font file of `size` bytes: a TrueType file's first
// bytes, then filler that compresses about a thousand to one.
std::string gzip_font_of_size(std::size_t size);

}  // namespace glyphmark::testing
