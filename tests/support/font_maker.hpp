#pragma once
// Font files made to measure: the table directories and headers the formats
// lay out, around contents of the test's choosing. Only their structure is
// real; no program could draw a glyph from them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glyphmark::testing {

struct FontTable {
  std::string tag;  // four bytes
  std::string data;
};

// An sfnt with `signature` ("\0\1\0\0", "OTTO", "true", "typ1") and these
// tables, back to back after the directory; its offsets count from `at`,
// where the font will stand in its file (a collection's member).
std::string sfnt(std::string_view signature, const std::vector<FontTable>& tables,
                 std::size_t at = 0);

// A collection ("ttcf", version 1) of sfnts made of these tables.
std::string collection(const std::vector<std::vector<FontTable>>& fonts);

// A WOFF file whose tables are stored as they are (uncompressed).
std::string woff(const std::vector<FontTable>& tables);

// A WOFF2 file of one table and `size` bytes in all, the header's length
// the same.
std::string woff2(std::size_t size);

// The directory of a TrueType file of `size` bytes (at least 28) whose one
// table fills the rest: what a server sends first of a font it makes as it
// sends it.
std::string font_head(std::size_t size);

}  // namespace glyphmark::testing
