// Any bytes given to the catalogue reader end in a catalogue or in one
// message whose position is a byte of the input; read whole or in small
// pieces, the outcome is the same; an accepted document holds as many
// families as RapidJSON's own document parse finds; and under a size limit
// shorter than the input, nothing is accepted, however the bytes arrive.

#include <rapidjson/document.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/fonts_json.hpp"

namespace {

using glyphmark::ByteSource;
using glyphmark::FontsList;
using glyphmark::Result;

[[noreturn]] void fault(const std::string& what, std::string_view input) {
  std::fprintf(stderr, "catalogue_fuzz: %s (input of %zu bytes)\n", what.c_str(), input.size());
  std::abort();
}

ByteSource pieces_of(std::string_view input, std::size_t piece) {
  return [input, piece, offset = std::size_t{0}](char* buffer,
                                                 std::size_t size) mutable -> Result<std::size_t> {
    const std::size_t count = std::min({size, piece, input.size() - offset});
    std::memcpy(buffer, input.data() + offset, count);
    offset += count;
    return count;
  };
}

std::string outcome(const Result<FontsList>& read) {
  if (!read) return "error: " + read.error().message();
  std::string names = "families " + std::to_string(read->items.size()) + ":";
  for (const auto& font : read->items)
    names += font.family + "|" + std::to_string(font.files.size());
  return names;
}

// The length in bytes of each line, its line feed included.
std::vector<std::size_t> line_lengths(std::string_view input) {
  std::vector<std::size_t> lengths{0};
  for (const char c : input) {
    ++lengths.back();
    if (c == '\n') lengths.push_back(0);
  }
  return lengths;
}

void check_position(const std::string& message, std::string_view input) {
  static const std::regex SUFFIX(" at line ([0-9]+) column ([0-9]+)$");
  std::smatch found;
  if (!std::regex_search(message, found, SUFFIX)) fault("no position: " + message, input);
  const std::size_t line = std::stoul(found[1]), column = std::stoul(found[2]);
  if (input.empty() && line == 1 && column == 1) return;
  const auto lengths = line_lengths(input);
  if (line < 1 || line > lengths.size() || column < 1 || column > lengths[line - 1]) {
    fault("a position that is no byte of the input: " + message, input);
  }
}

// The families of an accepted document by RapidJSON's document parse; numbers
// stay text there too, since its conversion is what the reader avoids.
std::size_t families_by_dom(std::string_view input) {
  rapidjson::Document document;
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag |
                             rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseNumbersAsStringsFlag;
  document.Parse<FLAGS>(input.data(), input.size());
  if (document.HasParseError()) fault("accepted, but RapidJSON refuses it", input);
  if (document.IsObject()) return document["items"].Size();
  if (document.IsArray()) return document[1].Size();
  fault("accepted, but neither object nor array", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Result<FontsList> whole = glyphmark::read_fonts_list(pieces_of(input, size + 1));
  const std::string read = outcome(whole);
  for (const std::size_t piece : {1u, 3u, 7u}) {
    const std::string again = outcome(glyphmark::read_fonts_list(pieces_of(input, piece)));
    if (again != read) fault("in pieces of " + std::to_string(piece) + ": " + again, input);
  }
  if (!whole) {
    if (whole.error().cause()) fault("a message with a cause", input);
    check_position(whole.error().message(), input);
  } else if (families_by_dom(input) != whole->items.size()) {
    fault("a family count other than RapidJSON's", input);
  }
  if (size > 0) {
    const std::size_t limit = size / 2;
    const Result<FontsList> cut = glyphmark::read_fonts_list(pieces_of(input, size + 1), limit);
    if (cut) fault("accepted past its size limit", input);
    const std::string again = outcome(glyphmark::read_fonts_list(pieces_of(input, 3), limit));
    if (again != outcome(cut)) fault("under a limit, in pieces of 3: " + again, input);
    check_position(cut.error().message(), input);
  }
  return 0;
}
