#include "font_maker.hpp"

#include <algorithm>
#include <cstdint>

namespace glyphmark::testing {

namespace {

constexpr std::size_t SFNT_HEADER = 12;
constexpr std::size_t SFNT_RECORD = 16;
constexpr std::size_t WOFF_HEADER = 44;
constexpr std::size_t WOFF_RECORD = 20;
constexpr std::size_t WOFF2_HEADER = 48;
constexpr std::string_view FAMILY = "Glyphmark Test";
// The last table of font_head, which fills the file; sorted after the rest.
constexpr std::string_view FILLER_TAG = "zzzz";

std::string u8(std::size_t value) {
  return {static_cast<char>(value & 0xFF)};
}

std::string u16(std::size_t value) {
  return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

std::string u32(std::size_t value) {
  return u16(value >> 16 & 0xFFFF) + u16(value & 0xFFFF);
}

std::string padded(std::string data) {
  data.resize((data.size() + 3) / 4 * 4, '\0');
  return data;
}

std::size_t sfnt_size(const std::vector<FontTable>& tables) {
  std::size_t size = SFNT_HEADER + tables.size() * SFNT_RECORD;
  for (const FontTable& table : tables) size += table.data.size();
  return size;
}

// 'A' is glyph 1; every other character is missing (glyph 0).
std::string cmap_table() {
  const std::string subtable = u16(4) + u16(32) + u16(0) + u16(4) + u16(4) + u16(1) + u16(0) +
                               u16(0x41) + u16(0xFFFF) + u16(0) + u16(0x41) + u16(0xFFFF) +
                               u16(1 - 0x41 + 0x10000) + u16(1) + u16(0) + u16(0);
  return u16(0) + u16(1) + u16(3) + u16(1) + u32(12) + subtable;
}

std::string head_table(bool long_offsets) {
  return padded(u32(0x00010000) + u32(0x00010000) + u32(0) + u32(0x5F0F3CF5) + u16(0x000B) +
                u16(1000) + std::string(16, '\0') + u16(0) + u16(0) + u16(1000) + u16(700) +
                u16(0) + u16(8) + u16(2) + u16(long_offsets ? 1 : 0) + u16(0));
}

std::string hhea_table() {
  return u32(0x00010000) + u16(800) + u16(0x10000 - 200) + u16(0) + u16(1000) + u16(0) + u16(0) +
         u16(1000) + u16(1) + u16(0) + u16(0) + std::string(8, '\0') + u16(0) + u16(2);
}

std::string hmtx_table() {
  return u16(500) + u16(0) + u16(1000) + u16(0);
}

std::string maxp_table(bool truetype) {
  if (!truetype) return padded(u32(0x00005000) + u16(2));
  return u32(0x00010000) + u16(2) + u16(3) + u16(1) + u16(0) + u16(0) + u16(2) +
         std::string(16, '\0');
}

// Names 1, 2, 4 and 6 for Windows, in UTF-16BE.
std::string name_table() {
  const auto utf16 = [](std::string_view text) {
    std::string out;
    for (char c : text) out += std::string(1, '\0') + c;
    return out;
  };
  const std::string names[] = {utf16(FAMILY), utf16("Regular"), utf16(FAMILY),
                               utf16("GlyphmarkTest-Regular")};
  const unsigned ids[] = {1, 2, 4, 6};
  std::string records;
  std::string strings;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    records +=
        u16(3) + u16(1) + u16(0x409) + u16(ids[i]) + u16(names[i].size()) + u16(strings.size());
    strings += names[i];
  }
  return padded(u16(0) + u16(std::size(names)) + u16(6 + records.size()) + records + strings);
}

// A triangle: three points on the curve, no instructions.
std::string triangle_glyph() {
  return padded(u16(1) + u16(0) + u16(0) + u16(1000) + u16(700) + u16(2) + u16(0) + u8(1) + u8(1) +
                u8(1) + u16(0) + u16(500) + u16(500) + u16(0) + u16(700) + u16(0x10000 - 700));
}

// A CFF index of `items` with one-byte offsets.
std::string cff_index(const std::vector<std::string>& items) {
  if (items.empty()) return u16(0);
  std::string index = u16(items.size()) + u8(1);
  std::size_t offset = 1;
  index += u8(offset);
  for (const std::string& item : items) index += u8(offset += item.size());
  for (const std::string& item : items) index += item;
  return index;
}

// A number in a CFF dict, in its five-byte form so sizes need no guessing.
std::string cff_number(std::size_t value) {
  return u8(29) + u32(value);
}

// Two glyphs (.notdef and "space", as the default charset names them),
// neither drawing anything.
std::string cff_table() {
  const std::string header = u8(1) + u8(0) + u8(4) + u8(1);
  const std::string names = cff_index({"GlyphmarkTest-Regular"});
  const std::string charstrings = cff_index({u8(14), u8(14)});  // endchar
  const std::string private_dict = u8(139) + u8(20);            // defaultWidthX 0
  const std::size_t top_size = 2 * 5 + 1 + 5 + 1;               // CharStrings, Private
  const std::size_t top_index_size = 2 + 1 + 2 + top_size;
  const std::size_t charstrings_at = header.size() + names.size() + top_index_size + 2 + 2;
  const std::size_t private_at = charstrings_at + charstrings.size();
  const std::string top = cff_number(charstrings_at) + u8(17) + cff_number(private_dict.size()) +
                          cff_number(private_at) + u8(18);
  return padded(header + names + cff_index({top}) + cff_index({}) + cff_index({}) + charstrings +
                private_dict);
}

// UIntBase128, as WOFF2 writes lengths.
// Written lowest group first and turned round: g++ 12 at -O3 takes an insert
// at the front for an overlapping copy and warns.
std::string base128(std::size_t value) {
  std::string out = u8(value & 0x7F);
  while (value >>= 7) out += u8(0x80 | (value & 0x7F));
  std::reverse(out.begin(), out.end());
  return out;
}

// A brotli stream of uncompressed meta-blocks of up to 64 KiB each.
std::string brotli_stored(std::string_view data) {
  std::string out;
  int used = 8;  // bits used of out's last byte
  const auto put = [&](std::size_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++used) {
      if (used == 8) {
        out += '\0';
        used = 0;
      }
      if (value >> i & 1) out.back() = static_cast<char>(out.back() | 1 << used);
    }
  };
  put(0, 1);  // a window of 16 bits
  constexpr std::size_t BLOCK = 65536;
  for (std::size_t at = 0; at < data.size(); at += BLOCK) {
    const std::string_view block = data.substr(at, BLOCK);
    put(0, 1);  // not the last
    put(0, 2);  // a length of four nibbles
    put(block.size() - 1, 16);
    put(1, 1);  // uncompressed
    used = 8;   // its bytes start at the next byte
    out += block;
  }
  put(1, 1);  // the last meta-block
  put(1, 1);  // and an empty one
  return out;
}

// The index of a table tag in WOFF2's list of known tags, 63 for another.
std::size_t woff2_tag_index(std::string_view tag) {
  constexpr std::string_view KNOWN[] = {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2",
                                        "post", "cvt ", "fpgm", "glyf", "loca", "prep", "CFF "};
  const auto found = std::find(std::begin(KNOWN), std::end(KNOWN), tag);
  return found == std::end(KNOWN) ? 63 : static_cast<std::size_t>(found - std::begin(KNOWN));
}

std::vector<FontTable> common_tables(bool truetype) {
  return {{"cmap", cmap_table()}, {"head", head_table(false)},    {"hhea", hhea_table()},
          {"hmtx", hmtx_table()}, {"maxp", maxp_table(truetype)}, {"name", name_table()}};
}

void sort_by_tag(std::vector<FontTable>& tables) {
  std::sort(tables.begin(), tables.end(),
            [](const FontTable& a, const FontTable& b) { return a.tag < b.tag; });
}

}  // namespace

std::vector<FontTable> truetype_tables() {
  std::vector<FontTable> tables = common_tables(true);
  const std::string glyph = triangle_glyph();
  tables.push_back({"glyf", glyph});
  tables.push_back({"loca", padded(u16(0) + u16(0) + u16(glyph.size() / 2))});
  sort_by_tag(tables);
  return tables;
}

std::vector<FontTable> opentype_tables() {
  std::vector<FontTable> tables = common_tables(false);
  tables.push_back({"CFF ", cff_table()});
  sort_by_tag(tables);
  return tables;
}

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
  std::size_t at = header.size() + 4 * fonts.size();
  for (const std::vector<FontTable>& tables : fonts) {
    header += u32(at);
    members += sfnt(TRUETYPE_SIGNATURE, tables, at);
    at += sfnt_size(tables);
  }
  return header + members;
}

std::string collection_over_one_directory(std::uint32_t fonts, std::size_t records) {
  const std::size_t directory = 12 + 4 * std::size_t{fonts};
  std::string file = "ttcf" + u16(1) + u16(0) + u32(fonts);
  file.reserve(directory + SFNT_HEADER + records * SFNT_RECORD);
  const std::string offset = u32(directory);
  for (std::uint32_t i = 0; i < fonts; ++i) file += offset;
  return file + sfnt(TRUETYPE_SIGNATURE, std::vector<FontTable>(records, {"zero", ""}), directory);
}

std::string woff(const std::vector<FontTable>& tables) {
  std::size_t size = WOFF_HEADER + tables.size() * WOFF_RECORD;
  for (const FontTable& table : tables) size += table.data.size();
  std::string font = "wOFF" + std::string(TRUETYPE_SIGNATURE) + u32(size) + u16(tables.size()) +
                     u16(0) + u32(sfnt_size(tables)) + std::string(24, '\0');
  std::size_t offset = WOFF_HEADER + tables.size() * WOFF_RECORD;
  for (const FontTable& table : tables) {
    font += table.tag + u32(offset) + u32(table.data.size()) + u32(table.data.size()) + u32(0);
    offset += table.data.size();
  }
  for (const FontTable& table : tables) font += table.data;
  return font;
}

std::string woff2(std::string_view flavor, const std::vector<FontTable>& tables) {
  std::string directory;
  std::string data;
  for (const FontTable& table : tables) {
    const std::size_t index = woff2_tag_index(table.tag);
    // glyf and loca are transformed unless their transform is 3, the null
    // one; every other table is stored as it is under 0.
    const std::size_t transform = table.tag == "glyf" || table.tag == "loca" ? 3 : 0;
    directory += u8(transform << 6 | index);
    if (index == 63) directory += table.tag;
    directory += base128(table.data.size());
    data += table.data;
  }
  const std::string stream = brotli_stored(data);
  // The file ends on a multiple of four bytes, as the stream need not.
  const std::string rest = padded(directory + stream);
  return "wOF2" + std::string(flavor) + u32(WOFF2_HEADER + rest.size()) + u16(tables.size()) +
         u16(0) + u32(sfnt_size(tables)) + u32(stream.size()) + u16(1) + u16(0) +
         std::string(20, '\0') + rest;
}

std::string woff2_header() {
  return "wOF2" + std::string(TRUETYPE_SIGNATURE) + u32(WOFF2_HEADER) + u16(1) +
         std::string(WOFF2_HEADER - 14, '\0');
}

std::size_t font_head_size() {
  return sfnt_size(truetype_tables()) + SFNT_RECORD;
}

std::string font_head(std::size_t size) {
  std::vector<FontTable> tables = truetype_tables();
  tables.push_back({std::string(FILLER_TAG), ""});
  std::string head = sfnt(TRUETYPE_SIGNATURE, tables);
  // The filler's record, the last, gives the length of what follows.
  head.replace(SFNT_HEADER + (tables.size() - 1) * SFNT_RECORD + 12, 4, u32(size - head.size()));
  return head;
}

}  // namespace glyphmark::testing
