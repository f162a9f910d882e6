#include "store/font_check.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace glyphmark {

namespace {

constexpr std::string_view TRUETYPE = {"\0\1\0\0", FONT_SIGNATURE_SIZE};
// The formats of one font: TrueType, OpenType, Apple TrueType and Type 1 in
// an sfnt share one table directory.
constexpr std::string_view SFNT_SIGNATURES[] = {TRUETYPE, "OTTO", "true", "typ1"};
constexpr std::string_view COLLECTION = "ttcf";
constexpr std::string_view WOFF = "wOFF";
constexpr std::string_view WOFF2 = "wOF2";

// Sizes of the fixed parts, as the formats lay them out.
constexpr std::size_t SFNT_HEADER = 12;
constexpr std::size_t SFNT_RECORD = 16;
constexpr std::size_t COLLECTION_HEADER = 12;
constexpr std::size_t COLLECTION_OFFSET = 4;
constexpr std::size_t WOFF_HEADER = 44;
constexpr std::size_t WOFF_RECORD = 20;
constexpr std::size_t WOFF2_HEADER = 48;

// Bounds on the check's work, which would otherwise grow with a
// collection's fonts times their directories' records, however often the
// fonts repeat one directory: real collections hold a few dozen fonts at
// most (Noto's CJK ones ten), of a few dozen tables each.
constexpr std::uint64_t MAX_COLLECTION_FONTS = 256;
constexpr std::uint64_t MAX_COLLECTION_RECORDS = 65536;
// FreeType decodes a WOFF file's tables whole, to the size its header
// gives, before fontconfig sees a face: a megabyte of zlib may decode to a
// gibibyte (3 to 6 s and as much memory). zlib shrinks a real font's
// tables to a half or a third; the decoded size may be at most this many
// times the file's, and no more than the largest font file stored.
constexpr std::uint64_t MAX_WOFF_EXPANSION = 64;
constexpr std::uint64_t MAX_WOFF_DECODED = 128 * 1024 * 1024;

// Big-endian numbers at `at`, which the caller has checked lie in `bytes`.
std::uint32_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

std::uint64_t u32_at(std::string_view bytes, std::size_t at) {
  return std::uint64_t{u16_at(bytes, at)} << 16 | u16_at(bytes, at + 2);
}

bool is_sfnt_signature(std::string_view head) {
  return std::find(std::begin(SFNT_SIGNATURES), std::end(SFNT_SIGNATURES), head) !=
         std::end(SFNT_SIGNATURES);
}

// A table's tag as the directory names it, unprintable bytes shown as "?".
std::string tag_text(std::string_view tag) {
  std::string text(tag);
  for (char& c : text)
    if (c < 0x20 || c > 0x7E) c = '?';
  return "'" + text + "'";
}

// "1 table", "2 tables".
std::string counted(std::uint64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string ends_past(const std::string& part, std::uint64_t end, std::size_t size) {
  return part + " ends at byte " + std::to_string(end) + ", past the end of the file at " +
         std::to_string(size);
}

std::string length_disagrees(std::uint64_t length, std::size_t size) {
  return "its header gives a length of " + counted(length, "byte") + ", the file has " +
         std::to_string(size);
}

// Each table of a directory of `count` records of `record_size` bytes from
// `first`, whose offset and length are at `offset_at` and `length_at` in a
// record, lies inside the file.
std::optional<std::string> tables_problem(std::string_view file, std::size_t first,
                                          std::uint32_t count, std::size_t record_size,
                                          std::size_t offset_at, std::size_t length_at) {
  if (count == 0) return "its table directory is empty";
  const std::uint64_t directory_end = first + std::uint64_t{count} * record_size;
  if (directory_end > file.size())
    return ends_past("its table directory of " + counted(count, "table"), directory_end,
                     file.size());
  for (std::size_t record = first; record < directory_end; record += record_size) {
    const std::uint64_t end = u32_at(file, record + offset_at) + u32_at(file, record + length_at);
    if (end > file.size())
      return ends_past("its table " + tag_text(file.substr(record, 4)), end, file.size());
  }
  return std::nullopt;
}

// The sfnt whose directory starts at `start`, which lies in the file.
std::optional<std::string> sfnt_problem(std::string_view file, std::size_t start) {
  if (start + SFNT_HEADER > file.size()) return "the file ends inside its header";
  return tables_problem(file, start + SFNT_HEADER, u16_at(file, start + 4), SFNT_RECORD, 8, 12);
}

std::optional<std::string> collection_problem(std::string_view file) {
  if (file.size() < COLLECTION_HEADER) return "the file ends inside its header";
  const std::uint64_t count = u32_at(file, 8);
  if (count == 0) return "the collection holds no font";
  if (count > MAX_COLLECTION_FONTS)
    return "the collection holds " + counted(count, "font") + ", more than the limit of " +
           std::to_string(MAX_COLLECTION_FONTS);
  const std::uint64_t list_end = COLLECTION_HEADER + count * COLLECTION_OFFSET;
  if (list_end > file.size())
    return ends_past("its list of " + counted(count, "font"), list_end, file.size());
  std::uint64_t records = 0;  // in the directories of the fonts so far
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string which = "font " + std::to_string(i + 1) + " of " + std::to_string(count);
    const std::uint64_t start = u32_at(file, COLLECTION_HEADER + i * COLLECTION_OFFSET);
    if (start + FONT_SIGNATURE_SIZE > file.size())
      return which + " starts past the end of the file";
    if (!is_sfnt_signature(file.substr(start, FONT_SIGNATURE_SIZE)))
      return which + " does not begin like a font";
    if (start + SFNT_HEADER <= file.size()) records += u16_at(file, start + 4);
    if (records > MAX_COLLECTION_RECORDS)
      return "the directories of its first " + counted(i + 1, "font") + " record more than " +
             std::to_string(MAX_COLLECTION_RECORDS) + " tables, the limit for a collection";
    if (auto problem = sfnt_problem(file, start)) return which + ": " + *problem;
  }
  return std::nullopt;
}

std::optional<std::string> decoded_size_problem(std::uint64_t decoded, std::size_t size) {
  std::string bound;
  if (decoded > MAX_WOFF_DECODED) {
    bound = "the limit of " + std::to_string(MAX_WOFF_DECODED >> 20) + " MiB";
  } else if (decoded > MAX_WOFF_EXPANSION * size) {
    bound = std::to_string(MAX_WOFF_EXPANSION) + " times the file's " + std::to_string(size);
  } else {
    return std::nullopt;
  }
  return "its header gives its tables " + std::to_string(decoded) +
         " bytes once decoded, more than " + bound;
}

std::optional<std::string> woff_problem(std::string_view file) {
  if (file.size() < WOFF_HEADER) return "the file ends inside its header";
  if (u32_at(file, 8) != file.size()) return length_disagrees(u32_at(file, 8), file.size());
  if (auto problem = decoded_size_problem(u32_at(file, 16), file.size())) return problem;
  return tables_problem(file, WOFF_HEADER, u16_at(file, 12), WOFF_RECORD, 4, 8);
}

// Its table directory is packed (numbers of varying length), and its tables
// are compressed together: the header is what can be checked cheaply.
std::optional<std::string> woff2_problem(std::string_view file) {
  if (file.size() < WOFF2_HEADER) return "the file ends inside its header";
  if (u32_at(file, 8) != file.size()) return length_disagrees(u32_at(file, 8), file.size());
  if (u16_at(file, 12) == 0) return "its table directory is empty";
  return std::nullopt;
}

}  // namespace

bool is_font_signature(std::string_view head) {
  return is_sfnt_signature(head) || head == COLLECTION || head == WOFF || head == WOFF2;
}

std::optional<std::string> font_file_problem(std::string_view file) {
  const std::string_view head = file.substr(0, FONT_SIGNATURE_SIZE);
  if (is_sfnt_signature(head)) return sfnt_problem(file, 0);
  if (head == COLLECTION) return collection_problem(file);
  if (head == WOFF) return woff_problem(file);
  if (head == WOFF2) return woff2_problem(file);
  return "it does not begin like a font";
}

}  // namespace glyphmark
