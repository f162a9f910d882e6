#pragma once
// Reading the catalogue's JSON document from a byte stream as it arrives.

#include <cstddef>

#include "catalogue/byte_source.hpp"
#include "catalogue/fonts.hpp"

namespace glyphmark {

// The most bytes a catalogue document may take: the real one is about 2 MB.
inline constexpr std::size_t CATALOGUE_SIZE_LIMIT = std::size_t{256} << 20;

// The most maps and sequences that may be open at once, the document's own
// among them. A real catalogue nests four deep; the rest is room for what
// the service may add. Past it the reader stops: the parser's record of open
// brackets, which grows by eight bytes a bracket and does not check its
// allocations, then stays a few hundred bytes however the document nests.
inline constexpr std::size_t CATALOGUE_DEPTH_LIMIT = 32;

// The most entries a family's map of files may hold, repeated names among
// them. A real family has a few dozen files at most; each entry is looked up
// among those before it, so the bound keeps a family's cost small where the
// document's size alone would let one family hold the reader for days.
inline constexpr std::size_t FAMILY_FILES_LIMIT = 256;

// The most families a catalogue may hold: the real one has about two
// thousand. A family takes 264 bytes of memory however little of the document
// it takes (28 bytes at least), and twice that while the list is gathered at
// its end, so that the document's size alone would let 256 MiB of tiny
// families take 4.8 GB.
inline constexpr std::size_t CATALOGUE_FAMILIES_LIMIT = 500'000;

// The most names the families' "variants" and "subsets" may hold in all: the
// real catalogue has about seventeen thousand. A name takes 4 bytes of memory
// beside its text, and three times that while its family is read, for its
// three bytes of document (`"",`).
inline constexpr std::size_t CATALOGUE_NAMES_LIMIT = 4'000'000;

// Reads one catalogue document, pulling the source in fixed chunks as it goes.
// On a fault the Error's message is the whole text, ending with its position
// ("missing field `kind` at line 1 column 12"): a fault of the document's form
// is placed at the last byte read (the closing quote or last digit of the
// offending token, or the bracket that opens or closes the offending map or
// sequence), a lexical fault at the byte the reader stopped on. Lines count
// from 1, columns in bytes from 1. A failing source gives its own error.
// A document longer than `size_limit`, or a string or number in it longer
// than a mebibyte, fails at the last byte within the limit, which the message
// names; nothing past it is read. A map or sequence nested deeper than
// CATALOGUE_DEPTH_LIMIT, in a skipped member too, fails at its opening
// bracket; a map of files with more than FAMILY_FILES_LIMIT entries, at the
// key of the first entry past it. A family past CATALOGUE_FAMILIES_LIMIT fails
// at its opening bracket, a name past CATALOGUE_NAMES_LIMIT at its closing
// quote.
Result<FontsList> read_fonts_list(const ByteSource& source,
                                  std::size_t size_limit = CATALOGUE_SIZE_LIMIT);

}  // namespace glyphmark
