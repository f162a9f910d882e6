/*
 * Checks is_font_signature and font_file_problem on font files built in memory, then on the fonts
 * installed on the machine. The builders sfnt, collection, woff and woff2 lay out a small set of
 * tables, and the tests then cut the bytes short or overwrite a number through with_u32. A whole
 * file must give nullopt; a broken one must give the exact sentence, byte offsets included. Those
 * offsets follow from the table sizes in TABLES and from the layout the builders use, so a change
 * to either shifts the expected numbers.
 */
#include "store/font_check.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/glib_glue.hpp"
#include "font_maker.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using testing::collection;
using testing::collection_over_one_directory;
using testing::FontTable;
using testing::sfnt;
using testing::woff;
using testing::woff2;

// The length is given because the signature begins with a NUL byte: built from the bare literal,
// the string would be empty.
const std::string TRUETYPE("\0\1\0\0", 4);
// These sizes set the numbers expected below. As an sfnt, 12 bytes of header and two records of 16
// put 'head' at 44 and 'glyf' at 98, with the end at 1098. As a WOFF, 44 bytes of header and two
// records of 20 put the tables at 84 and the end at 1138.
const std::vector<FontTable> TABLES = {{"head", std::string(54, 'h')},
                                       {"glyf", std::string(1000, 'g')}};

// `bytes` with the big-endian number at `at` set to `value`.
std::string with_u32(std::string bytes, std::size_t at, std::uint32_t value) {
  // Written through replace, not bytes[at + i]: g++ 16 takes the indexed
  // writes for writes past a short string's own buffer.
  char number[4];
  // The highest byte goes first: 2000, which is 0x07D0, is written as 00 00 07 D0.
  for (std::size_t i = 0; i < 4; ++i) number[i] = static_cast<char>(value >> (24 - 8 * i));
  // Four bytes replace four, so the file keeps its size and the other offsets stay true. `at` must
  // leave four bytes before the end; nearer to it, replace would lengthen the string.
  bytes.replace(at, 4, number, 4);
  return bytes;
}

// Limits are met exactly here, so that a check off by one shows. Two fonts over a directory of
// 32768 tables record 65536 in all, and 64 times 1138 is the most that a WOFF of 1138 bytes may
// claim in its field at 16. The 128 MiB case needs a file of over 2 MiB, as a smaller one would go
// past the factor of 64 instead.
TEST(FontCheck, FontsOfEveryFormatWhoseTablesAreAllThereAreWhole) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"TrueType", sfnt(TRUETYPE, TABLES)},
      {"OpenType", sfnt("OTTO", TABLES)},
      {"Apple TrueType", sfnt("true", TABLES)},
      {"Type 1 in an sfnt", sfnt("typ1", TABLES)},
      {"an empty table", sfnt(TRUETYPE, {{"head", std::string(54, 'h')}, {"name", ""}})},
      {"a collection", collection({TABLES, {{"head", "other"}}})},
      {"a collection of as many fonts as the limit", collection_over_one_directory(256, 1)},
      {"a collection of as many tables as the limit", collection_over_one_directory(2, 32768)},
      {"WOFF", woff(TABLES)},
      {"a WOFF that decodes to 64 times its size", with_u32(woff(TABLES), 16, 64 * 1138)},
      {"a WOFF that decodes to 128 MiB",
       with_u32(woff({{"glyf", std::string(2 << 20, 'g')}}), 16, 128 << 20)},
      {"WOFF2", woff2(TRUETYPE, TABLES)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two checks must agree: a file that font_file_problem finds whole must also begin with
    // bytes that is_font_signature takes.
    EXPECT_TRUE(is_font_signature(c.file.substr(0, FONT_SIGNATURE_SIZE)));
    EXPECT_EQ(font_file_problem(c.file), std::nullopt);
  }
}

// Where several things are wrong, the message shows which check wins. In the page after a TrueType
// signature, the page's first two bytes, 0x3C68, are read as the table count: 15464 records of 16
// bytes after a header of 12 end at 247436, in a file of 37. A WOFF of 1138 bytes that claims 128
// MiB and one byte breaks both size rules, and the fixed limit is the one named.
TEST(FontCheck, WhatIsNotAWholeFontIsSaid) {
  const std::string font = sfnt(TRUETYPE, TABLES);  // 1098 bytes, 'glyf' from 98
  // A header of 12 bytes and two offsets of 4 put the first font at 20, and two fonts of 1098
  // bytes end at 2216. The second offset is the number at 16: set to 0, it points back at the
  // collection's own header, which does not count as a font inside a collection.
  const std::string two = collection({TABLES, TABLES});
  const std::string second = "font 2 of 2";
  // The cases overwrite its length at 8, its decoded size at 16 and, four bytes into the first
  // record, the offset of 'head' at 48. Moved to 1100, the 54 bytes of 'head' end at 1154.
  const std::string web = woff(TABLES);
  const std::string web2 = woff2(TRUETYPE, TABLES);
  const std::string web2_size = std::to_string(web2.size());
  const struct {
    const char* name;
    std::string file;
    std::string problem;
  } cases[] = {
      {"nothing", "", "it does not begin like a font"},
      {"a page", "<html><body>Sign in</body></html>", "it does not begin like a font"},
      {"a signature alone", TRUETYPE, "the file ends inside its header"},
      {"no tables", sfnt(TRUETYPE, {}), "its table directory is empty"},
      {"a signature, then a page", TRUETYPE + "<html><body>Sign in</body></html>",
       "its table directory of 15464 tables ends at byte 247436, past the end of the file at 37"},
      {"cut in the directory", font.substr(0, 40),
       "its table directory of 2 tables ends at byte 44, past the end of the file at 40"},
      {"cut in a directory of one table", sfnt(TRUETYPE, {{"glyf", "x"}}).substr(0, 20),
       "its table directory of 1 table ends at byte 28, past the end of the file at 20"},
      {"cut in the last table", font.substr(0, 1097),
       "its table 'glyf' ends at byte 1098, past the end of the file at 1097"},
      {"a table past the end", with_u32(font, 12 + 8, 2000),
       "its table 'head' ends at byte 2054, past the end of the file at 1098"},
      // 32-bit offset and length whose sum wraps around in 32 bits.
      {"offset and length that wrap", with_u32(with_u32(font, 12 + 8, 0xFFFFFFFF), 12 + 12, 2),
       "its table 'head' ends at byte 4294967297, past the end of the file at 1098"},
      {"a tag that is no text", sfnt(TRUETYPE, {{std::string("\x7Fgl\x01", 4), "x"}}).substr(0, 28),
       "its table '?gl?' ends at byte 29, past the end of the file at 28"},
      {"a collection's header cut", two.substr(0, 11), "the file ends inside its header"},
      {"a collection of none", collection({}), "the collection holds no font"},
      {"a collection's list cut", two.substr(0, 18),
       "its list of 2 fonts ends at byte 20, past the end of the file at 18"},
      {"a collection of one font, its list cut", collection({TABLES}).substr(0, 13),
       "its list of 1 font ends at byte 16, past the end of the file at 13"},
      {"a collection's font past the end", with_u32(two, 16, 5000),
       second + " starts past the end of the file"},
      {"a collection's font that is none", with_u32(two, 16, 0),
       second + " does not begin like a font"},
      {"a collection's font cut", two.substr(0, two.size() - 1),
       second + ": its table 'glyf' ends at byte 2216, past the end of the file at 2215"},
      {"a collection of a font more than the limit", collection_over_one_directory(257, 1),
       "the collection holds 257 fonts, more than the limit of 256"},
      // 2 MiB that took 20 s to check when each font's directory was walked.
      {"a collection of 262,144 fonts over one directory of 65,535 tables",
       collection_over_one_directory(262144, 65535),
       "the collection holds 262144 fonts, more than the limit of 256"},
      {"a collection of a table more than the limit", collection_over_one_directory(2, 32769),
       "the directories of its first 2 fonts record more than 65536 tables, the limit for a "
       "collection"},
      {"a collection of 256 fonts over one directory of 65,535 tables",
       collection_over_one_directory(256, 65535),
       "the directories of its first 2 fonts record more than 65536 tables, the limit for a "
       "collection"},
      {"a WOFF header cut", web.substr(0, 43), "the file ends inside its header"},
      {"a WOFF cut", web.substr(0, web.size() - 1),
       "its header gives a length of 1138 bytes, the file has 1137"},
      {"a WOFF with more", web + "x", "its header gives a length of 1138 bytes, the file has 1139"},
      {"a WOFF of a length of one byte", with_u32(web, 8, 1),
       "its header gives a length of 1 byte, the file has 1138"},
      {"a WOFF table past the end", with_u32(web, 44 + 4, 1100),
       "its table 'head' ends at byte 1154, past the end of the file at 1138"},
      {"a WOFF of no tables", woff({}), "its table directory is empty"},
      {"a WOFF that decodes to more than 64 times its size", with_u32(web, 16, 64 * 1138 + 1),
       "its header gives its tables 72833 bytes once decoded, more than 64 times the file's 1138"},
      {"a WOFF that decodes to more than 128 MiB", with_u32(web, 16, (128 << 20) + 1),
       "its header gives its tables 134217729 bytes once decoded, more than the limit of 128 MiB"},
      {"a WOFF2 header cut", web2.substr(0, 47), "the file ends inside its header"},
      {"a WOFF2 cut", web2.substr(0, web2.size() - 1),
       "its header gives a length of " + web2_size + " bytes, the file has " +
           std::to_string(web2.size() - 1)},
      {"a WOFF2 of no tables", std::string(web2).replace(12, 2, std::string(2, '\0')),
       "its table directory is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font_file_problem(c.file), c.problem);
  }
}

TEST(FontCheck, OnlyTheSignaturesOfFontsBeginAFont) {
  for (const char* head : {"OTTO", "true", "typ1", "ttcf", "wOFF", "wOF2"}) {
    SCOPED_TRACE(head);
    EXPECT_TRUE(is_font_signature(head));
  }
  // Kept out of the loop above, whose const char* entries would end at the first NUL.
  EXPECT_TRUE(is_font_signature(TRUETYPE));
  // The match is exact: case counts, as 'otto' and 'wOFf' show, and three bytes of a signature are
  // not enough.
  const std::string others[] = {"<htm",
                                "otto",
                                "wOFf",
                                "\x89PNG",
                                "OTT",
                                std::string("\0\1\0", 3),
                                std::string("\0\2\0\0", 4),
                                std::string(4, '\0')};
  for (const std::string& head : others) {
    SCOPED_TRACE(head);
    EXPECT_FALSE(is_font_signature(head));
  }
}

// The fonts this system's fontconfig serves to every program: none may be
// taken for a broken one.
TEST(FontCheck, EveryTrueTypeAndOpenTypeFileOfTheSystemIsWhole) {
  // The format ends in a real line feed, so that getline below finds one path a line. The array
  // ends with nullptr, as g_spawn_sync requires.
  const gchar* argv[] = {"fc-list", "--format=%{file}\n", nullptr};
  gchar* listed = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                           nullptr, nullptr, &listed, nullptr, &status, nullptr));
  // Handed over before the next assertion, which leaves the test when it fails and would leave
  // behind a bare pointer that still needs g_free.
  GCharPtr out(listed);
  // g_spawn_sync succeeds once the child has run, whatever its exit status; an fc-list that itself
  // failed is caught here.
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
  std::istringstream files(out.get());
  int checked = 0;
  for (std::string path; std::getline(files, path);) {
    if (!path.ends_with(".ttf") && !path.ends_with(".otf") && !path.ends_with(".ttc")) continue;
    SCOPED_TRACE(path);
    const std::optional<std::string> font = testing::read_file(path);
    ASSERT_TRUE(font);
    EXPECT_EQ(font_file_problem(*font), std::nullopt);
    ++checked;
  }
  // Without this, a machine with no such font would report a pass though nothing was checked.
  if (checked == 0) GTEST_SKIP() << "fontconfig lists no TrueType or OpenType file here";
}

}  // namespace
}  // namespace glyphmark
