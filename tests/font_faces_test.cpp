/*
 * Writes built font files to disk and checks that reads_a_face accepts those with a first face to
 * draw with and refuses the rest. A file can be well formed by its table directories and still be
 * refused, which is the difference these cases are about.
 */
#include "store/font_faces.hpp"

#include <gtest/gtest.h>

#include <string>

#include "font_maker.hpp"
#include "temp_home.hpp"

namespace glyphmark {
namespace {

using testing::FontTable;
using testing::TRUETYPE_SIGNATURE;

// In a collection the first font decides: a usable second one does not help. The signature counts
// too, as the same TrueType tables are refused when marked 'typ1'.
TEST(FontFaces, FontconfigReadsTheFirstFaceOfAFontOrNone) {
  const struct {
    const char* name;
    std::string file;
    bool read;
  } cases[] = {
      {"TrueType", testing::sfnt(TRUETYPE_SIGNATURE, testing::truetype_tables()), true},
      {"OpenType", testing::sfnt("OTTO", testing::opentype_tables()), true},
      {"a collection", testing::collection({testing::truetype_tables()}), true},
      {"WOFF", testing::woff(testing::truetype_tables()), true},
      {"WOFF2", testing::woff2(TRUETYPE_SIGNATURE, testing::truetype_tables()), true},
      {"a font head and its filler",
       testing::font_head(testing::font_head_size() + 9) + "9 fillers", true},
      // Whole by their directories, yet nothing to draw with.
      {"an sfnt of one empty table", testing::sfnt(TRUETYPE_SIGNATURE, {{"head", ""}}), false},
      {"a collection of one such sfnt", testing::collection({{{"head", ""}}}), false},
      {"a WOFF2 header", testing::woff2_header(), false},
      {"a collection whose first font is none",
       testing::collection({{{"head", ""}}, testing::truetype_tables()}), false},
      {"TrueType tables marked Type 1", testing::sfnt("typ1", testing::truetype_tables()), false},
  };
  testing::TempHome home;
  const std::string path = home.path() + "/font";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the last at the same path, so an answer remembered by path would show
    // as a mismatch.
    testing::write_file(path, c.file);
    EXPECT_EQ(reads_a_face(path), c.read);
  }
}

TEST(FontFaces, AFileThatCannotBeOpenedHasNoFace) {
  testing::TempHome home;
  EXPECT_FALSE(reads_a_face(home.path() + "/missing.ttf"));
  EXPECT_FALSE(reads_a_face(home.path()));
}

}  // namespace
}  // namespace glyphmark
