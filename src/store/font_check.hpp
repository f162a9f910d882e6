#pragma once
// Whether a file is a font as a desktop would read it: one of the formats a
// catalogue serves, whose header and table directory fit inside the file. A
// file cut short, or a page that happens to begin like a font, is not one.
//
//   sfnt (TrueType, OpenType, Apple TrueType, Type 1 in an sfnt): at least
//       one table, the directory and every table inside the file
//   collection: at least one font and at most 256, whose directories
//       record at most 65,536 tables in all, each an sfnt as above within
//       the file
//   WOFF: the length in its header is the file's, its tables decode to at
//       most 64 times that and 128 MiB, its directory and every table
//       inside the file
//   WOFF2: the length in its header is the file's, at least one table
// The tables' contents and checksums are not looked at, and the work is
// bounded whatever the file claims. Whether the desktop reads a face from
// the file is fontconfig's to say (font_faces.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace glyphmark {

// How many of a file's first bytes tell whether it begins like a font.
inline constexpr std::size_t FONT_SIGNATURE_SIZE = 4;

// Whether `head`, a file's first FONT_SIGNATURE_SIZE bytes, begins a font.
bool is_font_signature(std::string_view head);

// What keeps `file` from being a whole font, in words that follow "not a
// whole font file: ", or nothing when it is one.
std::optional<std::string> font_file_problem(std::string_view file);

}  // namespace glyphmark
