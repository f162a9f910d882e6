/*
 * Builds font files as byte strings with big-endian numbers. The builders that take tables work
 * out offsets from the table sizes, write the directory, then append the data in the same order,
 * without padding and with checksums of zero. collection relies on sfnt_size matching the length
 * of what sfnt returns, which holds for four-byte signatures and tags.
 */
#include "font_maker.hpp"

#include <cstdint>

namespace glyphmark::testing {

namespace {

constexpr std::size_t SFNT_HEADER = 12;
constexpr std::size_t SFNT_RECORD = 16;
constexpr std::size_t WOFF_HEADER = 44;
constexpr std::size_t WOFF_RECORD = 20;
constexpr std::size_t WOFF2_HEADER = 48;

std::string u16(std::size_t value) {
  return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

std::string u32(std::size_t value) {
  return u16(value >> 16 & 0xFFFF) + u16(value & 0xFFFF);
}

std::size_t sfnt_size(const std::vector<FontTable>& tables) {
  std::size_t size = SFNT_HEADER + tables.size() * SFNT_RECORD;
  for (const FontTable& table : tables) size += table.data.size();
  return size;
}

}  // namespace

std::string sfnt(std::string_view signature, const std::vector<FontTable>& tables, std::size_t at) {
  // searchRange and the rest only speed a binary search; nothing here reads
  // them.
  std::string font = std::string(signature) + u16(tables.size()) + std::string(6, '\0');
  std::size_t offset = at + SFNT_HEADER + tables.size() * SFNT_RECORD;
  for (const FontTable& table : tables) {
    // Tag, checksum, offset, length. The one table of a font that stands at 20 gets offset 20 + 12
    // + 16 = 48.
    font += table.tag + u32(0) + u32(offset) + u32(table.data.size());
    offset += table.data.size();
  }
  for (const FontTable& table : tables) font += table.data;
  return font;
}

std::string collection(const std::vector<std::vector<FontTable>>& fonts) {
  std::string header = "ttcf" + u16(1) + u16(0) + u32(fonts.size());
  std::string members;
  // The first member follows the 12-byte header and one 4-byte offset for each font: with two
  // fonts, at 12 + 8 = 20. If it has one table of 4 bytes it is 32 long, so the second starts at
  // 52.
  std::size_t at = header.size() + 4 * fonts.size();
  for (const std::vector<FontTable>& tables : fonts) {
    header += u32(at);
    members += sfnt(std::string_view("\0\1\0\0", 4), tables, at);
    at += sfnt_size(tables);
  }
  return header + members;
}

std::string woff(const std::vector<FontTable>& tables) {
  std::size_t size = WOFF_HEADER + tables.size() * WOFF_RECORD;
  for (const FontTable& table : tables) size += table.data.size();
  std::string font = "wOFF" + std::string("\0\1\0\0", 4) + u32(size) + u16(tables.size()) + u16(0) +
                     u32(sfnt_size(tables)) + std::string(24, '\0');
  std::size_t offset = WOFF_HEADER + tables.size() * WOFF_RECORD;
  for (const FontTable& table : tables) {
    // Equal stored and original lengths mark the table as uncompressed.
    font += table.tag + u32(offset) + u32(table.data.size()) + u32(table.data.size()) + u32(0);
    offset += table.data.size();
  }
  for (const FontTable& table : tables) font += table.data;
  return font;
}

std::string woff2(std::size_t size) {
  std::string font = "wOF2" + std::string("\0\1\0\0", 4) + u32(size) + u16(1) +
                     std::string(WOFF2_HEADER - 14, '\0');
  // A size under 48 would cut the header itself short.
  font.resize(size, 'w');
  return font;
}

std::string font_head(std::size_t size) {
  constexpr std::size_t DIRECTORY = SFNT_HEADER + SFNT_RECORD;
  // A size under 28 would wrap the unsigned subtraction.
  return std::string("\0\1\0\0", 4) + u16(1) + std::string(6, '\0') + "glyf" + u32(0) +
         u32(DIRECTORY) + u32(size - DIRECTORY);
}

}  // namespace glyphmark::testing
