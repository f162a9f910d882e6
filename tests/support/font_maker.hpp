#pragma once
// Font files made to measure: the table directories and headers the formats
// lay out, around tables of the test's choosing. The tables of
// truetype_tables and opentype_tables make a face fontconfig reads (one
// glyph, a triangle, for "A"); any other tables only have the structure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glyphmark::testing {

struct FontTable {
  std::string tag;  // four bytes
  std::string data;
};

inline constexpr std::string_view TRUETYPE_SIGNATURE = {"\0\1\0\0", 4};

// The tables of a TrueType face, each a multiple of four bytes long.
std::vector<FontTable> truetype_tables();
// The tables of an OpenType face with CFF outlines, the same way.
std::vector<FontTable> opentype_tables();

// An sfnt with `signature` ("\0\1\0\0", "OTTO", "true", "typ1") and these
// tables, back to back after the directory; its offsets count from `at`,
// where the font will stand in its file (a collection's member).
std::string sfnt(std::string_view signature, const std::vector<FontTable>& tables,
                 std::size_t at = 0);

// A collection ("ttcf", version 1) of TrueType sfnts made of these tables.
std::string collection(const std::vector<std::vector<FontTable>>& fonts);

// A collection of `fonts` TrueType fonts that all share one directory of
// `records` empty tables: little to store, much to walk for a reader that
// walks each font's directory.
std::string collection_over_one_directory(std::uint32_t fonts, std::size_t records);

// A WOFF file whose tables are stored as they are (uncompressed).
std::string woff(const std::vector<FontTable>& tables);

// A WOFF2 file of these tables, none transformed, in a brotli stream that
// stores them as they are.
std::string woff2(std::string_view flavor, const std::vector<FontTable>& tables);

// A WOFF2 header alone, 48 bytes: its length is the file's and it declares
// one table, which is all the structure a WOFF2 file is checked for, yet
// there is no face in it.
std::string woff2_header();

// The start of a TrueType file of `size` bytes (at least
// font_head_size()): the directory and the tables of a face, then the
// record of a last table that fills the rest. What a server sends first of
// a font it makes as it sends it.
std::string font_head(std::size_t size);
std::size_t font_head_size();

}  // namespace glyphmark::testing
