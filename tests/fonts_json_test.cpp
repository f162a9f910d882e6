/*
 * Feeds JSON catalogues to read_fonts_list and compares what comes back: the list, often turned
 * into text by describe, or the error message with its line and column. The document reaches the
 * reader through a ByteSource, a callable that fills a buffer, returns the number of bytes and
 * returns 0 at the end. The sources here cut the same bytes up differently, since where a read
 * ends must not change the result. Columns count bytes from 1, and many are computed from the
 * lengths of the texts a document is put together from, so a change to a helper's text shifts
 * them.
 */
#include "catalogue/fonts_json.hpp"

#include <gtest/gtest.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "catalogue.hpp"
#include "catalogue/json_byte_stream.hpp"

namespace glyphmark {
namespace {

using testing::CatalogueFamily;

// Larger than any document, so that the reader's own buffer, not the piece size, bounds each read.
constexpr std::size_t WHOLE = std::numeric_limits<std::size_t>::max();

// Hands the document out in pieces of at most `piece` bytes, then its end.
ByteSource pieces_of(std::string_view document, std::size_t piece = WHOLE) {
  // The lambda keeps a view, not a copy, so the document must outlive the source; a temporary does
  // so when the read is part of the same full expression. The offset lives in the lambda, so one
  // source delivers the document once.
  return [document, piece, offset = std::size_t{0}](
             char* buffer, std::size_t size) mutable -> Result<std::size_t> {
    // At the end the remainder is 0 and so is the count, which tells the reader that the document
    // is over. A document of 10 bytes in pieces of 4 gives counts of 4, 4, 2 and 0.
    const std::size_t count = std::min({size, piece, document.size() - offset});
    std::memcpy(buffer, document.data() + offset, count);
    offset += count;
    return count;
  };
}

// The document in two pieces, the first `split` bytes long (not empty, as an
// empty piece would mean the end).
ByteSource split_at(std::string_view document, std::size_t split) {
  return [document, split, calls = 0](char* buffer,
                                      std::size_t size) mutable -> Result<std::size_t> {
    // The post-increment lets the first call take the head and the second the tail. The min keeps
    // substr from throwing when `split` lies past the end.
    const std::string_view rest = calls++ == 0 ? document.substr(0, split)
                                               : document.substr(std::min(split, document.size()));
    if (calls > 2) return std::size_t{0};
    // What does not fit in the buffer is not offered again, so this source is for documents
    // shorter than the buffer that the reader passes in.
    const std::size_t count = std::min(size, rest.size());
    std::memcpy(buffer, rest.data(), count);
    return count;
  };
}

// Everything the list holds as text, files in name order, so that two lists
// compare in one readable check.
std::string describe(const FontsList& list) {
  // Angle brackets mark off each name, so that an empty name, or one with a space in it, shows. An
  // absent date reads as "no date", apart from an empty one, which reads as "modified " with
  // nothing after it.
  std::string out = "kind " + list.kind + "\n";
  for (const Font& font : list.items) {
    out += "[" + font.kind + "|" + font.family + "|" + font.category + "|" + font.version + "|" +
           (font.modified ? "modified " + *font.modified : "no date") + "]\n  variants";
    for (const std::string_view variant : font.variants) out += " <" + std::string(variant) + ">";
    out += "\n  subsets";
    for (const std::string_view subset : font.subsets) out += " <" + std::string(subset) + ">";
    // Copied and sorted so that the order in which the files are held does not affect the
    // comparison.
    std::vector<std::pair<std::string, std::string>> files(font.files.begin(), font.files.end());
    std::sort(files.begin(), files.end());
    for (const auto& [variant, address] : files) out += "\n  <" + variant + "> " + address;
    out += "\n";
  }
  return out;
}

// The outcome of a read as text: the list described, or "error: " and the message.
std::string outcome(const Result<FontsList>& result) {
  return result ? describe(*result) : "error: " + result.error().message();
}

std::string read_outcome(std::string_view document) {
  return outcome(read_fonts_list(pieces_of(document)));
}

std::string failure_of(std::string_view document) {
  auto result = read_fonts_list(pieces_of(document));
  // A document that is read after all gives a text that matches no expected message, so the
  // caller's comparison fails and shows why.
  if (result) return "read without error";
  // A fault in the document stands on its own and must not wrap another error.
  EXPECT_EQ(result.error().cause(), nullptr);
  return result.error().message();
}

struct Fault {
  std::string document;
  std::string message;
};

void expect_faults(std::span<const Fault> faults) {
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.document);
    EXPECT_EQ(failure_of(fault.document), fault.message);
  }
}

// One family object, all fields present; `extra` goes in before "files".
std::string family_object(std::string_view extra = "") {
  // `extra` must bring its own trailing comma, since "files" follows it directly.
  return R"({"kind":"webfonts#webfont","family":"Abel","category":"sans-serif",)"
         R"("variants":["regular"],"subsets":["latin"],"version":"v18",)" +
         std::string(extra) + R"("files":{"regular":"http://127.0.0.1/abel.ttf"}})";
}

// Two bytes follow the items, so a family that comes last has its closing brace at the document's
// size less 2. Tests below compute columns from that.
std::string list_with(std::string_view items) {
  return R"({"kind":"webfonts#webfontList","items":[)" + std::string(items) + "]}";
}

TEST(ReadFontsList, KeepsEveryTextExactlyAsUnescaped) {
  const std::string document = R"({"items":[{"files":{"700italic":"http://h/a\"b.ttf",)"
                               R"("regular":"http://h/r.ttf"},"version":"","subsets":[],)"
                               R"("variants":["700italic","regular"],"category":"Serif",)"
                               R"("family":" Caf\u00e9 \ud83d\ude00 Ω ","kind":"k\\"}],)"
                               R"("kind":"webfonts#webfontList"})";
  auto list = read_fonts_list(pieces_of(document));
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->items.size(), 1u);
  const Font& font = list->items[0];
  EXPECT_EQ(list->kind, "webfonts#webfontList");
  EXPECT_EQ(font.kind, "k\\");
  EXPECT_EQ(font.family, " Caf\xc3\xa9 \xf0\x9f\x98\x80 \xce\xa9 ");
  EXPECT_EQ(font.category, "Serif");
  EXPECT_EQ(font.variants, (std::vector<std::string>{"700italic", "regular"}));
  EXPECT_TRUE(font.subsets.empty());
  EXPECT_EQ(font.version, "");
  EXPECT_FALSE(font.modified);
  EXPECT_EQ(font.files,
            (FontFiles{{"700italic", "http://h/a\"b.ttf"}, {"regular", "http://h/r.ttf"}}));
}

// Null and a missing member both mean no date, while an empty string is kept as a date of no
// characters: the reader does not judge the text.
TEST(ReadFontsList, ModifiedIsAbsentWhenMissingOrNull) {
  const struct {
    std::string member;
    std::optional<std::string> modified;
  } cases[] = {
      {"", std::nullopt},
      {R"("modified":null,)", std::nullopt},
      {R"("modified":"2022-09-22",)", "2022-09-22"},
      {R"("modified":"",)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    auto list = read_fonts_list(pieces_of(list_with(family_object(c.member))));
    ASSERT_TRUE(list) << list.error().message();
    EXPECT_EQ(list->items.at(0).modified, c.modified);
  }
}

TEST(ReadFontsList, EmptyItemsIsAnEmptyCatalogue) {
  auto list = read_fonts_list(pieces_of(R"( {"kind":"webfonts#webfontList","items":[]} )"));
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(list->kind, "webfonts#webfontList");
  EXPECT_TRUE(list->items.empty());
}

// A record may be written as a sequence of its fields in declared order: kind and items for the
// list; kind, family, category, variants, subsets, version, modified and files for a family. A
// sequence has no names, so no place can be left out, and null stands for an absent date.
TEST(ReadFontsList, ArrayFormsReadLikeObjectForms) {
  const std::string objects =
      list_with(family_object() + "," + family_object(R"("modified":"2021-01-01",)"));
  const std::string family_array =
      R"(["webfonts#webfont","Abel","sans-serif",["regular"],["latin"],"v18",)";
  const std::string files = R"({"regular":"http://127.0.0.1/abel.ttf"}])";
  const std::string arrays = R"(["webfonts#webfontList",[)" + family_array + "null," + files +
                             ",\n " + family_array + R"("2021-01-01",)" + files + "]]";
  // Each record has its own form: here the list is a map, its first family a sequence and its
  // second a map.
  const std::string mixed = list_with(family_array + "null," + files + "," +
                                      family_object(R"("modified":"2021-01-01",)"));
  // The comparisons that follow would also hold between two equal errors; this rules that out.
  ASSERT_TRUE(read_fonts_list(pieces_of(objects)));
  EXPECT_EQ(read_outcome(arrays), read_outcome(objects));
  EXPECT_EQ(read_outcome(mixed), read_outcome(objects));
}

// Names are matched with their case, so "Kind" is unknown, and known names inside a skipped value
// do not count. The same unknown members stand twice in the outer map, before and after the items,
// which shows that the rule against repeated fields does not reach them.
TEST(ReadFontsList, SkipsMembersItDoesNotKnowWhateverTheyHold) {
  const std::string unknown =
      R"("menu":"http://h/m.ttf","axes":[{"tag":"wght","start":100,"end":900}],)"
      R"("Kind":{"kind":5,"items":[1,{"family":[]}],"files":null},"n":-1.5e3,"t":true,)"
      R"("f":false,"z":null,"e":{},"a":[[],[[]]],"lastModified":"2022-09-22",)";
  const std::string plain = list_with(family_object());
  // `unknown` ends in a comma, so a last member, "more", has to follow it before the map can
  // close.
  const std::string decorated = R"({"kind":"webfonts#webfontList",)" + unknown + R"("items":[)" +
                                family_object(unknown) + "]," + unknown +
                                R"("more":[{"items":"x"}]})";
  EXPECT_EQ(read_outcome(decorated), read_outcome(plain));
}

// Unlike a repeated field, a repeated name in files is no error: three entries are written, two
// are kept, and "regular" has the address that was read last.
TEST(ReadFontsList, RepeatedFileNameHoldsTheLaterAddress) {
  const std::string document = list_with(
      R"({"kind":"k","family":"F","category":"c","variants":[],"subsets":[],"version":"v",)"
      R"("files":{"regular":"http://h/old.ttf","700":"http://h/b.ttf","regular":"http://h/new.ttf"}})");
  auto list = read_fonts_list(pieces_of(document));
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(list->items.at(0).files,
            (FontFiles{{"regular", "http://h/new.ttf"}, {"700", "http://h/b.ttf"}}));
}

// That a field is missing is known only when its record closes, so the column is that of the
// closing brace: 12 for the 12 bytes of {"items":[]}. When several are missing, the first in
// declared order is named, so {} reports kind although items is missing too.
TEST(ReadFontsList, MissingRequiredFieldIsNamedInDeclaredOrder) {
  EXPECT_EQ(failure_of(R"({"items":[]})"), "missing field `kind` at line 1 column 12");
  EXPECT_EQ(failure_of(R"({"kind":"k"})"), "missing field `items` at line 1 column 12");
  EXPECT_EQ(failure_of("{}"), "missing field `kind` at line 1 column 2");
  EXPECT_EQ(failure_of(R"({"Kind":"k","items":[]})"), "missing field `kind` at line 1 column 23");
  // What the service sends with an error status.
  EXPECT_EQ(failure_of("{\n  \"error\": {\n    \"code\": 400,\n    \"message\": \"API key not "
                       "valid.\",\n    \"status\": \"INVALID_ARGUMENT\"\n  }\n}\n"),
            "missing field `kind` at line 7 column 1");

  const std::pair<std::string, std::string> members[] = {
      {"kind", R"("k")"}, {"family", R"("F")"},  {"category", R"("c")"}, {"variants", "[]"},
      {"subsets", "[]"},  {"version", R"("v")"}, {"modified", "null"},   {"files", "{}"},
  };
  for (const auto& [left_out, value] : members) {
    // A missing date is no fault, so leaving it out gives no message to check.
    if (left_out == "modified") continue;
    SCOPED_TRACE(left_out);
    std::string family;
    for (const auto& [key, json] : members) {
      // The opening brace goes in with the first member that is kept, so the text also comes out
      // right when kind, the first of them, is the one left out.
      if (key != left_out) family += (family.empty() ? "{\"" : ",\"") + key + "\":" + json;
    }
    const std::string document = list_with(family + "}");
    // The family's closing brace.
    EXPECT_EQ(failure_of(document), "missing field `" + left_out + "` at line 1 column " +
                                        std::to_string(document.size() - 2));
  }
  // Kind, family and files are all missing here, and kind is named; with kind present, the next
  // check gets family.
  EXPECT_EQ(failure_of(list_with(R"({"category":"c","variants":[],"subsets":[],"version":"v"})")),
            "missing field `kind` at line 1 column 97");
  EXPECT_EQ(failure_of(list_with(
                R"({"kind":"k","category":"c","variants":[],"subsets":[],"version":"v"})")),
            "missing field `family` at line 1 column 108");
}

TEST(ReadFontsList, RejectsAFieldGivenTwice) {
  EXPECT_EQ(failure_of(R"({"kind":"a","kind":"b","items":[]})"),
            "duplicate field `kind` at line 1 column 18");
  EXPECT_EQ(failure_of(R"({"items":[],"kind":"a","items":[]})"),
            "duplicate field `items` at line 1 column 30");
  EXPECT_EQ(failure_of(R"({"kind":"a","kin\u0064":"b","items":[]})"),
            "duplicate field `kind` at line 1 column 23");
  EXPECT_EQ(failure_of(R"({"kind":"k","items":[{"modified":null,"modified":"x"}]})"),
            "duplicate field `modified` at line 1 column 48");
  EXPECT_EQ(failure_of(R"({"kind":"k","items":[{"modified":"x","modified":null}]})"),
            "duplicate field `modified` at line 1 column 47");
}

TEST(ReadFontsList, NamesWhatWasFoundAndWhatWasExpected) {
  // A scalar is reported at its last byte, a map or sequence at its opening bracket and without
  // its content. In {"kind":"k","items":5} the 5 is byte 21. Integers are shown in full up to
  // 18446744073709551615, the largest that 64 bits hold. The first fault met ends the read: with
  // {} and then 3 as items, the message is about the empty family's kind and not about the 3.
  const Fault cases[] = {
      {R"({"kind":"k","items":"abc"})",
       R"(invalid type: string "abc", expected a sequence at line 1 column 25)"},
      {R"({"kind":"k","items":5})",
       "invalid type: integer `5`, expected a sequence at line 1 column 21"},
      {R"({"kind":"k","items":-17})",
       "invalid type: integer `-17`, expected a sequence at line 1 column 23"},
      {R"({"kind":"k","items":18446744073709551615})",
       "invalid type: integer `18446744073709551615`, expected a sequence at line 1 column 40"},
      {R"({"kind":"k","items":1.5})",
       "invalid type: floating point `1.5`, expected a sequence at line 1 column 23"},
      {R"({"kind":"k","items":-2.0})",
       "invalid type: floating point `-2.0`, expected a sequence at line 1 column 24"},
      {R"({"kind":"k","items":1e100})",
       "invalid type: floating point `1e+100`, expected a sequence at line 1 column 25"},
      {R"({"kind":"k","items":true})",
       "invalid type: boolean `true`, expected a sequence at line 1 column 24"},
      {R"({"kind":"k","items":false})",
       "invalid type: boolean `false`, expected a sequence at line 1 column 25"},
      {R"({"kind":"k","items":null})",
       "invalid type: null, expected a sequence at line 1 column 24"},
      {R"({"kind":"k","items":{"a":[]}})",
       "invalid type: map, expected a sequence at line 1 column 21"},
      {R"({"kind":[],"items":[]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {R"({"kind":null,"items":[]})", "invalid type: null, expected a string at line 1 column 12"},
      {R"("webfonts")",
       R"(invalid type: string "webfonts", expected struct FontsList at line 1 column 10)"},
      {"\n  42\n", "invalid type: integer `42`, expected struct FontsList at line 2 column 4"},
      {"null", "invalid type: null, expected struct FontsList at line 1 column 4"},
      {R"({"kind":"k","items":[{}, 3]})", "missing field `kind` at line 1 column 23"},
      {R"({"kind":"k","items":[3]})",
       "invalid type: integer `3`, expected struct Font at line 1 column 22"},
      {R"({"kind":"k","items":["Abel"]})",
       R"(invalid type: string "Abel", expected struct Font at line 1 column 27)"},
      {R"({"kind":"k","items":[{"modified":7}]})",
       "invalid type: integer `7`, expected a string at line 1 column 34"},
      {R"({"kind":"k","items":[{"modified":[]}]})",
       "invalid type: sequence, expected a string at line 1 column 34"},
      {R"({"kind":"k","items":[{"variants":["a",400]}]})",
       "invalid type: integer `400`, expected a string at line 1 column 41"},
      {R"({"kind":"k","items":[{"subsets":"latin"}]})",
       R"(invalid type: string "latin", expected a sequence at line 1 column 39)"},
      {R"({"kind":"k","items":[{"files":[]}]})",
       "invalid type: sequence, expected a map at line 1 column 31"},
      {R"({"kind":"k","items":[{"files":{"a":{"url":"x"}}}]})",
       "invalid type: map, expected a string at line 1 column 36"},
      {R"({"kind":"k","items":[{"files":{"a":null}}]})",
       "invalid type: null, expected a string at line 1 column 39"},
      {R"({"kind":"k","items":[{"family":true}]})",
       "invalid type: boolean `true`, expected a string at line 1 column 35"},
  };
  expect_faults(cases);
}

TEST(ReadFontsList, ChecksTheLengthOfRecordsWrittenAsArrays) {
  // font7 lacks its files and font8 is complete. Taking off font8's closing bracket lets a case
  // add a ninth element or a stray comma.
  const std::string font7 = R"(["k","F","c",[],[],"v",null])";
  const std::string font8 = R"(["k","F","c",[],[],"v",null,{}])";
  // Too few elements are reported at the closing bracket and too many at the first extra element.
  // A scalar there is read to its end before it is refused: "extra" starts at column 9 and is
  // reported at 15. A comma with nothing after it is called a trailing comma even where the record
  // is too short as well, as in ["k",].
  const Fault cases[] = {
      {R"(["k"])",
       "invalid length 1, expected struct FontsList with 2 elements at line 1 column 5"},
      {"[]", "invalid length 0, expected struct FontsList with 2 elements at line 1 column 2"},
      {R"(["k",[)" + font7 + "]]",
       "invalid length 7, expected struct Font with 8 elements at line 1 column 34"},
      {R"(["k",[],"extra"])", "trailing characters at line 1 column 15"},
      {R"(["k",[],{"kind":"k"}])", "trailing characters at line 1 column 9"},
      {R"(["k",[],[]])", "trailing characters at line 1 column 9"},
      {R"(["k",[)" + font8.substr(0, font8.size() - 1) + ",0]]]",
       "trailing characters at line 1 column 38"},
      {R"(["k",[],])", "trailing comma at line 1 column 9"},
      {"[\"k\",[] ,\n ]", "trailing comma at line 2 column 2"},
      {R"(["k",])", "trailing comma at line 1 column 6"},
      {R"(["k",[)" + font8.substr(0, font8.size() - 1) + ",]]]",
       "trailing comma at line 1 column 38"},
  };
  expect_faults(cases);
}

// The fault is placed at the closing bracket and not at the comma, as only the bracket shows that
// no element follows. Skipped values are held to the same rule: "x" fails though nothing of it
// would be kept.
TEST(ReadFontsList, RejectsATrailingCommaInAnyObjectOrArray) {
  const Fault cases[] = {
      {R"({"kind":"k","items":[],})", "trailing comma at line 1 column 24"},
      {R"({"kind":"k","items":[{"variants":["a",]}]})", "trailing comma at line 1 column 39"},
      {R"({"kind":"k","items":[{"files":{"a":"b",}}]})", "trailing comma at line 1 column 40"},
      {R"({"x":[1,],"kind":"k","items":[]})", "trailing comma at line 1 column 9"},
  };
  expect_faults(cases);
}

TEST(ReadFontsList, AllowsOnlyWhiteSpaceAfterTheDocument) {
  // 23 bytes long, so a byte that follows directly is at column 24, and one after a space at 25.
  const std::string valid = R"({"kind":"k","items":[]})";
  EXPECT_TRUE(read_fonts_list(pieces_of(valid + " \t\r\n\n  ")));
  EXPECT_EQ(failure_of(valid + " x"), "trailing characters at line 1 column 25");
  EXPECT_EQ(failure_of(valid + "\n\n{}"), "trailing characters at line 3 column 1");
  EXPECT_EQ(failure_of(valid + "," + valid), "trailing characters at line 1 column 24");
  EXPECT_EQ(failure_of(valid + std::string(1, '\0')), "trailing characters at line 1 column 24");
}

TEST(ReadFontsList, ReportsLexicalFaultsInTheJsonLibrarysWords) {
  const Fault cases[] = {
      {"", "The document is empty (no bytes) at line 1 column 1"},
      {" \n\n ", "The document is empty at line 3 column 1"},
      {"x", "Invalid value at line 1 column 1"},
      {"\n ]", "Invalid value at line 2 column 2"},
      // A line feed is the last byte of its line.
      {"{\"kind\":\"k\",\n", "Missing a name for object member at line 1 column 13"},
      {R"({"kind":"\q"})", "Invalid escape character in string at line 1 column 11"},
      {R"({"kind":"\u12G4"})",
       "Incorrect hex digit after \\u escape in string at line 1 column 14"},
      {R"({"kind":"\ud800x"})", "The surrogate pair in string is invalid at line 1 column 16"},
      {R"({"kind":"webfonts)", "Missing a closing quotation mark in string at line 1 column 17"},
      {"{\"kind\":\"k\",\n\"items\":[", "Invalid value at line 2 column 9"},
      {R"({"kind":"k")", "Missing a comma or '}' after an object member at line 1 column 11"},
      {R"({"kind":1.})", "Miss fraction part in number at line 1 column 11"},
      {R"({"kind":1e})", "Miss exponent in number at line 1 column 11"},
      {R"({"kind":1e999})", "Number too big to be stored in double at line 1 column 14"},
      {R"({"kind":x})", "Invalid value at line 1 column 9"},
      {R"({"kind" "k"})", "Missing a colon after a name of object member at line 1 column 9"},
      {R"({kind:"k"})", "Missing a name for object member at line 1 column 2"},
      {R"(["k" []])", "Missing a comma or ']' after an array element at line 1 column 6"},
      {"{\"kind\":\"caf\xe9\"}", "Invalid encoding in string at line 1 column 15"},
      {"{\"kind\":\"a\tb\"}", "Invalid escape character in string at line 1 column 11"},
  };
  expect_faults(cases);
}

// The JSON library takes a NUL byte for the end of the document; the message
// names the byte instead.
TEST(ReadFontsList, NamesANulByteWhereTheDocumentGoesOn) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded NUL; a plain literal would end there and test a
  // shorter document. After the closing brace the document is over, so a NUL there counts as
  // trailing characters like any other byte.
  const Fault cases[] = {
      {"\0{\"kind\":\"k\",\"items\":[]}"s, "Unexpected NUL byte at line 1 column 1"},
      {"\n\0"s, "Unexpected NUL byte at line 2 column 1"},
      {"{\"kind\":\"a\0b\"}"s, "Unexpected NUL byte at line 1 column 11"},
      {"{\"kind\":\0}"s, "Unexpected NUL byte at line 1 column 9"},
      {"{\"kind\":\"\\\0\"}"s, "Unexpected NUL byte at line 1 column 11"},
      {"[\"k\"\0]"s, "Unexpected NUL byte at line 1 column 5"},
      {"{\"kind\":\"k\",\"items\":[]}\0"s, "trailing characters at line 1 column 24"},
  };
  expect_faults(cases);
}

TEST(ReadFontsList, RejectsBytesThatAreNotUtf8WhereverTheyStand) {
  // Among the cases are a stray continuation byte, an overlong form of NUL (c0 80), an encoded
  // surrogate (ed a0 80) and a value past U+10FFFF (f4 90 80 80). One literal is split after \x80
  // because a, b and c are hex digits and would be taken into the escape. A byte order mark gets
  // no special treatment: it is refused as an invalid value.
  const Fault cases[] = {
      // In a string, the message comes after the bytes that the lead byte
      // claims, or on the last byte when the document ends.
      {"{\"kind\":\"caf\xe9\"}", "Invalid encoding in string at line 1 column 15"},
      {"{\"kind\":\"caf\xe9", "Invalid encoding in string at line 1 column 13"},
      {"{\"kind\":\"\x80"
       "abc\"}",
       "Invalid encoding in string at line 1 column 11"},
      {"{\"kind\":\"\xc0\x80\"}", "Invalid encoding in string at line 1 column 11"},
      {"{\"kind\":\"\xed\xa0\x80\"}", "Invalid encoding in string at line 1 column 13"},
      {"{\"kind\":\"\xf4\x90\x80\x80\"}", "Invalid encoding in string at line 1 column 14"},
      {"{\"kind\":\"ok \xc3\xa9\",\"items\":[\"\xff\"]}",
       "Invalid encoding in string at line 1 column 28"},
      // Elsewhere, what the JSON library says of any byte out of place.
      {"\xef\xbb\xbf{}", "Invalid value at line 1 column 1"},
      {"\xff", "Invalid value at line 1 column 1"},
      {"{\"kind\":\xff}", "Invalid value at line 1 column 9"},
      {"{\"kind\":\"k\",\"items\":[]}\xff", "trailing characters at line 1 column 24"},
  };
  expect_faults(cases);
}

// The strings of a document as RapidJSON's own reader gives them, keys left
// out.
struct StringsSeen : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StringsSeen> {
  // Overridden because the Key of BaseReaderHandler passes on to String, which would collect the
  // keys as well. Returning true lets the parse go on.
  bool Key(const char*, rapidjson::SizeType, bool) { return true; }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    // Copied, since RapidJSON may reuse the text's buffer after the call, and by length, since a
    // decoded string may contain a NUL.
    strings.emplace_back(text, length);
    return true;
  }
  std::vector<std::string> strings;
};

// What RapidJSON's own reader, checking UTF-8 itself, makes of a document of
// one line held in memory: its strings, or its message and where it stopped.
struct RapidJsonOutcome {
  std::vector<std::string> strings;
  std::string words;  // empty when it reads the document
  // Counted from 1, like the reader's own columns; 0 when the document is read.
  std::size_t column = 0;
};

RapidJsonOutcome rapidjson_outcome(std::string_view document) {
  // RapidJSON checks encoding only when asked to: without the first flag, malformed UTF-8 would
  // pass here and there would be nothing to compare with. The last flag ends the parse after one
  // value.
  constexpr unsigned FLAGS = rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag;
  rapidjson::MemoryStream stream(document.data(), document.size());
  rapidjson::Reader reader;
  StringsSeen seen;
  const rapidjson::ParseResult parsed = reader.Parse<FLAGS>(stream, seen);
  if (!parsed.IsError()) return {std::move(seen.strings), "", 0};
  std::string_view words = rapidjson::GetParseError_En(parsed.Code());
  // The library's sentences end in a full stop, while the reader's messages go on with a position.
  if (words.ends_with('.')) words.remove_suffix(1);
  // Offset counts from 0 and columns from 1. The two can be matched this way only because the
  // document has one line.
  return {{}, std::string(words), parsed.Offset() + 1};
}

// Plain string text is stepped over sixteen bytes at a time: each raw byte,
// at each place of a string longer than one step or several, in a value and
// in a key, must be judged as RapidJSON judges it. The reader names a NUL
// where RapidJSON sees the end; it places a bad escape after its backslash
// and a bad sequence after its bytes, where RapidJSON places their start.
TEST(ReadFontsList, JudgesEveryRawByteInAStringAsRapidJsonDoes) {
  // As a value, the text lands in a field that the list keeps, so it can be compared; as a key, it
  // names an unknown member, of which nothing is kept.
  const auto as_value = [](const std::string& text) {
    return R"({"kind":")" + text + R"(","items":[]})";
  };
  const auto as_key = [](const std::string& text) {
    return R"({")" + text + R"(":0,"kind":"k","items":[]})";
  };
  for (const std::size_t length : {17u, 31u, 32u, 33u, 48u, 100u}) {
    for (const std::size_t place : {std::size_t{0}, std::size_t{15}, std::size_t{16},
                                    std::size_t{17}, length / 2, length - 1}) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(length, 'a');
        text[place] = static_cast<char>(byte);
        for (const bool key : {false, true}) {
          const std::string document = key ? as_key(text) : as_value(text);
          SCOPED_TRACE("byte " + std::to_string(byte) + " at " + std::to_string(place) + " of " +
                       std::to_string(length) + (key ? " in a key" : " in a value"));
          const RapidJsonOutcome expected = rapidjson_outcome(document);
          const auto read = read_fonts_list(pieces_of(document));
          if (expected.words.empty()) {
            ASSERT_TRUE(read) << read.error().message();
            if (!key) {
              EXPECT_EQ(read->kind, expected.strings.at(0));
            }
            continue;
          }
          ASSERT_FALSE(read);
          const std::string& message = read.error().message();
          // The words differ for a NUL, but both stop at the same byte, so RapidJSON's column
          // still serves.
          if (byte == 0) {
            EXPECT_EQ(message, with_position("Unexpected NUL byte", {1, expected.column}));
          } else if (byte < 0x20 || byte == '"') {
            EXPECT_EQ(message, with_position(expected.words, {1, expected.column}));
          } else {
            // The backslash and malformed UTF-8 come here. The two readers place these faults
            // differently, so the position is cut off and the words alone are compared.
            EXPECT_EQ(message.substr(0, message.find(" at line ")), expected.words);
          }
        }
      }
    }
  }
}

// Number texts that once crashed or hung the JSON library's conversion,
// skipped and in a field that takes a string.
TEST(ReadFontsList, ReadsAnyNumberTextSafely) {
  // Serves at both ends of the range. "0.", these zeros and a 1 make 1e-361, which rounds to 0.0,
  // while a 1 with the zeros after it is more than a double holds. That one is refused at its
  // 310th digit, where the value reaches 1e309: the 8 bytes of {"kind": and 310 digits give column
  // 318.
  const std::string zeros(360, '0');
  // Integers stay exact while they fit in 64 bits. -9223372036854775808 does; one less becomes
  // floating point and rounds back to the same digits, now with ".0". 18446744073709551616 is
  // likewise one past the unsigned range. -0 reads as the integer 0, but -0.0 keeps its sign.
  const std::pair<std::string, std::string> numbers[] = {
      {"0." + zeros + "1", "floating point `0.0`"},
      {"1.00000000001e-2147483639", "floating point `0.0`"},
      {"-1e-2147483648", "floating point `-0.0`"},
      {"5e-324", "floating point `5e-324`"},
      {"1e-400", "floating point `0.0`"},
      {"9.9e308", "floating point `inf`"},
      {"0." + zeros + "1e300", "floating point `1e-61`"},
      {"0." + std::string(100'000, '1') + "e2", "floating point `11.11111111111111`"},
      {"123456789012345678901234567890.5e-5", "floating point `1.2345678901234568e+24`"},
      {"18446744073709551616", "floating point `18446744073709551616.0`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"-9223372036854775809", "floating point `-9223372036854775808.0`"},
      {"-0", "integer `0`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.1", "floating point `0.1`"},
      {"2.50E+1", "floating point `25.0`"},
  };
  for (const auto& [number, found] : numbers) {
    SCOPED_TRACE(number.substr(0, 60));
    // In an unknown member these numbers must pass without an error, even the one that is shown as
    // inf when it stands in a typed field.
    const std::string skipped = R"({"n":)" + number + R"(,"kind":"k","items":[]})";
    EXPECT_TRUE(read_fonts_list(pieces_of(skipped)));
    const std::string typed = R"({"kind":)" + number + "}";
    // The closing brace is the last byte of the document, so the number ends one byte before it.
    EXPECT_EQ(failure_of(typed), "invalid type: " + found +
                                     ", expected a string at line 1 column " +
                                     std::to_string(typed.size() - 1));
  }
  // The library's own limit on the size of a number stays.
  EXPECT_EQ(failure_of(R"({"kind":1)" + zeros + "}"),
            "Number too big to be stored in double at line 1 column 318");
}

// A sequence given as a string, and how the message repeats it.
std::string items_as_string(std::string_view text) {
  // The text goes in as JSON source, so the caller writes the escapes. It must not hold a bare
  // quote, which would end the string.
  return R"({"kind":"k","items":")" + std::string(text) + R"("})";
}

std::string items_refused(std::string_view shown, std::size_t document_size) {
  // The fault is at the string's closing quote, with just the closing brace after it, hence the
  // size less 1.
  return "invalid type: string \"" + std::string(shown) +
         "\", expected a sequence at line 1 column " + std::to_string(document_size - 1);
}

TEST(ReadFontsList, QuotesAStringEscapedAndCutShort) {
  const std::string hundred(100, 'a');
  const std::pair<std::string, std::string> strings[] = {
      {R"(\u001b]0;owned\u0007\u001b[2J)", R"(\u{1b}]0;owned\u{7}\u{1b}[2J)"},
      {R"(back\\slash\nline \u202e)", R"(back\\slash\nline \u{202e})"},
      {R"(Jane's \"Hand\")", R"(Jane's "Hand")"},
      {hundred, hundred},
      {hundred + "b", hundred + "\u2026"},
      // Characters, not bytes, are counted, and none is cut in two.
      {std::string(99, 'a') + R"(\u00e9\u00e9)", std::string(99, 'a') + "\xc3\xa9\u2026"},
  };
  for (const auto& [text, shown] : strings) {
    SCOPED_TRACE(text);
    const std::string document = items_as_string(text);
    EXPECT_EQ(failure_of(document), items_refused(shown, document.size()));
  }
  // Only the length of the message is checked: it must not grow with the string, whichever rule
  // refuses the document.
  const std::string huge = items_as_string(std::string(5'000'000, 'x'));
  EXPECT_LT(failure_of(huge).size(), 200u);
}

// Documents that reach every kind of token, the escapes and multi-byte
// characters too, and faults found on later lines.
const std::string CHUNKED_DOCUMENTS[] = {
    "{\n  \"kind\": \"webfonts#webfontList\",\n  \"items\": [\n    {\"kind\": \"k\", \"family\": "
    "\"Caf\\u00e9 \\\"\xce\xa9\\\" \\ud83d\\ude00\", \"category\": \"serif\", \"x\": [1.25e2, "
    "-3, true, {\"y\": null}],\n     \"variants\": [\"regular\", \"700italic\"], \"subsets\": "
    "[\"latin\"], \"version\": \"v1\", \"modified\": null,\n     \"files\": {\"regular\": "
    "\"http://h/\xe2\x82\xac.ttf\", \"700italic\": \"http://h/b\\/c.ttf\"}}\n  ]\n}\n",
    "{\"kind\": \"k\",\n \"items\": [{\"kind\": \"k\", \"kind\": \"\xce\xa9\"}]}",
    "{\"kind\": \"k\",\n \"items\": \"\xe2\x82\xac\\u00e9\"}",
    "{\"kind\": \"k\",\n \"items\": [\"\\u00e9\\q\"]}",
    "[\"k\", [[\"k\", \"F\", \"c\", [], [], \"v\", null, {}, 12345]]]",
    "{\"kind\": \"\xf0\x9f\x98\x80\xe2\x82\xac\xc3\xa9\",\n \"items\": [\"\xe2\x82\xac\xe2\x82\"]}",
    "{\"kind\": \"k\",\n \"items\": [1, \"\xf0\x9f\x98\"]}",
    "{\"kind\": \"k\",\n \"items\": [1, \"\xe2\x82",
    "{\"kind\": \"k\",\n \"x\": \"\xc3\xa9\",\n\xff \"items\": []}",
    std::string("{\"kind\": \"k\",\n \"items\": [\"\xc3\xa9\0\"]}", 31),
    // Line feeds that unescaping makes are not lines of the document.
    "{\"kind\": \"a\\nb\\u000a\\n\", \"x\": [\"\\n\\n\"],\n \"items\": 5}",
    "{\"kind\": \"k\",\n \"items\": [\"\\n\\q\"]}",
    // Too deep, the bracket that goes past the limit on a later line.
    "{\"kind\": \"k\", \"x\": " + std::string(CATALOGUE_DEPTH_LIMIT - 4, '[') +
        "[{\"a\":\n [[]]}]}",
    // A family with one file past the limit, the name past it on a later line.
    [] {
      // Built in a lambda that runs at once, as the text depends on FAMILY_FILES_LIMIT. The loop
      // writes as many entries as are allowed, named 0, 1, 2 and so on, each with its comma, so
      // "past" is the first entry too many.
      std::string files;
      for (std::size_t i = 0; i < FAMILY_FILES_LIMIT; ++i) {
        files += "\"" + std::to_string(i) + "\":\"\",";
      }
      return "{\"kind\": \"k\", \"items\": [[\"k\", \"F\", \"c\", [], [], \"v\", null, {" + files +
             "\n\"past\": \"\"}]]}";
    }(),
};

TEST(ReadFontsList, ReadsTheSameWhicheverWayTheBytesArrive) {
  for (const std::string& document : CHUNKED_DOCUMENTS) {
    SCOPED_TRACE(document);
    // The read in one piece is the yardstick. Whether it gives a list or an error does not matter,
    // as both are turned into text. A shorter piece may end inside an escape, a multi-byte
    // character or a number, so the reader has to carry its state, its line and its column over
    // from one read to the next.
    const std::string whole = read_outcome(document);
    EXPECT_EQ(outcome(read_fonts_list(pieces_of(document, 1))), whole);
    // Both parts must hold a byte, so the split runs from 1 to the size less 1. Each split reads
    // the document again, so the time grows with the square of its length.
    for (std::size_t split = 1; split < document.size(); ++split) {
      EXPECT_EQ(outcome(read_fonts_list(split_at(document, split))), whole) << "split at " << split;
    }
  }
}

// A string longer than the reader's chunk, with escapes across it.
TEST(ReadFontsList, ReadsAStringLongerThanAChunkWhicheverWayItArrives) {
  std::string family, written;
  // Each round adds 5 bytes to the expected name and 10 to the document, where the quote and the
  // omega are escaped. 30000 rounds make a name of 150,000 bytes, written as 300,000.
  for (int i = 0; i < 30000; ++i) {
    family += "ab\"\xce\xa9";
    written += "ab\\\"\\u03a9";
  }
  const std::string document = list_with(R"({"kind":"k","family":")" + written +
                                         R"(","category":"c","variants":[],"subsets":[],)"
                                         R"("version":"v","files":{}})");
  for (const std::size_t piece : {WHOLE, std::size_t{1000}, std::size_t{65537}}) {
    SCOPED_TRACE(piece);
    auto list = read_fonts_list(pieces_of(document, piece));
    ASSERT_TRUE(list) << list.error().message();
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0].family, family);
  }
}

// Hands out `head`, then `filler` without end, counting what it has given.
ByteSource endless(std::string head, char filler, std::size_t& handed) {
  // `handed` is held by reference: it is the position in the stream and, once the read is over,
  // the measure of how much the reader asked for. It must start at 0 and outlive the source.
  return [head, filler, &handed](char* buffer, std::size_t size) -> Result<std::size_t> {
    // The buffer is filled to the end each time, so the stream has no end of its own and a reader
    // without a limit would not return.
    for (std::size_t i = 0; i < size; ++i) {
      buffer[i] = handed + i < head.size() ? head[handed + i] : filler;
    }
    // Added after the loop, which uses `handed` as the position of the buffer's first byte.
    handed += size;
    return size;
  };
}

std::string limit_message(std::size_t line, std::size_t column) {
  return "string or number longer than the limit of " + std::to_string(JSON_TOKEN_LIMIT) +
         " bytes at line " + std::to_string(line) + " column " + std::to_string(column);
}

struct Outcome {
  const char* name;
  std::string document;
  std::string message;  // empty when the document is read
};

// Each document read whole and in pieces of each size.
void expect_outcomes(std::span<const Outcome> cases, std::initializer_list<std::size_t> pieces) {
  for (const Outcome& c : cases) {
    for (const std::size_t piece : pieces) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const auto read = read_fonts_list(pieces_of(c.document, piece));
      // A document that is read gives the empty text, the same as an expectation of no message, so
      // one comparison serves both outcomes.
      EXPECT_EQ(read ? "" : read.error().message(), c.message);
    }
  }
}

TEST(ReadFontsList, RefusesAStringOrNumberLongerThanItsLimit) {
  const std::string rest = R"(,"kind":"k","items":[]})";
  const std::string longest(JSON_TOKEN_LIMIT - 2, 'a');  // with its quotes
  const std::string family_object_start = "{\"kind\":\"k\",\n\"items\":[{\"family\":";
  // The quotes count towards the limit, and the message points at the last byte allowed. After the
  // 5 bytes of {"x": the token's byte number JSON_TOKEN_LIMIT is at column 5 plus the limit; a key
  // starts right after the brace, hence 1 plus the limit. On the second line, "items":[{"family":
  // takes 19 bytes. The number has two bytes too many, the "0." before its ones.
  const Outcome cases[] = {
      {"string at the limit", R"({"x":")" + longest + "\"" + rest, ""},
      {"string past it", R"({"x":")" + longest + "a\"" + rest,
       limit_message(1, 5 + JSON_TOKEN_LIMIT)},
      {"key past it", R"({")" + longest + "a\":1" + rest, limit_message(1, 1 + JSON_TOKEN_LIMIT)},
      {"number past it", R"({"x":0.)" + std::string(JSON_TOKEN_LIMIT, '1') + rest,
       limit_message(1, 5 + JSON_TOKEN_LIMIT)},
      {"family name of 2 MiB",
       family_object_start + "\"" + std::string(2 * JSON_TOKEN_LIMIT, 'F') + "\"}]}",
       limit_message(2, 19 + JSON_TOKEN_LIMIT)},
      // What lies past the limit is never read.
      {"unterminated string with a fault past the limit", R"({"x":")" + longest + R"(a\q")" + rest,
       limit_message(1, 5 + JSON_TOKEN_LIMIT)},
  };
  expect_outcomes(cases, {WHOLE, 7, 65535});
}

// Without an end to the token, the reader still stops once the limit is
// reached: it never asks for more than the token's limit and a chunk.
TEST(ReadFontsList, StopsAnEndlessStringAtItsLimit) {
  for (const char filler : {'a', '1'}) {
    SCOPED_TRACE(filler);
    std::size_t handed = 0;
    // Both heads have 8 bytes before the token, which starts with the quote or with the 0, so one
    // expected column serves both.
    const std::string head = filler == 'a' ? R"({"kind":")" : R"({"kind":0.)";
    const auto read = read_fonts_list(endless(head, filler, handed));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), limit_message(1, 8 + JSON_TOKEN_LIMIT));
    // The source fills whatever buffer it is given, so the count is what the reader asked for. The
    // margin of two chunks of 64 KiB leaves room for the head and for reading in whole chunks.
    EXPECT_LE(handed, JSON_TOKEN_LIMIT + 2 * 64 * 1024);
  }
}

std::string depth_message(std::size_t line, std::size_t column) {
  return "map or sequence nested deeper than the limit of " +
         std::to_string(CATALOGUE_DEPTH_LIMIT) + " at line " + std::to_string(line) + " column " +
         std::to_string(column);
}

// `depth` levels around a 0, each opened by `open` and closed by `close`.
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
  // For a depth of 2 with square brackets this gives [[0]]. For maps, `open` has to carry a key as
  // well, as in {"a":, since a value alone is no member.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += '0';
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(ReadFontsList, RefusesNestingPastItsLimitSkippedOrNot) {
  const std::size_t limit = CATALOGUE_DEPTH_LIMIT;
  const std::string rest = R"(,"kind":"k","items":[]})";
  // Inside the document's own map: one level fewer is left.
  const std::string at_limit = nested(limit - 1, "[", "]");
  // The document's own map is level 1, so the last of these brackets opens level limit + 1. After
  // the 8 bytes of {"deep": it stands at column 8 + limit.
  const std::string past_it = nested(limit, "[", "]");
  // Three levels are open around a family's own member.
  const auto in_family = [](std::size_t depth) {
    // The three are the list's map, the sequence of items and the family's map. So limit - 3 more
    // levels fit, and limit - 2 is one too many.
    return list_with(family_object(R"("axes":)" + nested(depth, "[", "]") + ","));
  };
  const std::string past_in_family = in_family(limit - 2);
  // find counts from 0, so adding the 7 bytes of "axes": gives the number of bytes before the
  // first bracket. The bracket that goes too deep is limit - 2 further on.
  const std::size_t axes = past_in_family.find(R"("axes":)") + 7;
  // A level of maps takes the 5 bytes of {"a":, so the brace that goes too deep comes after limit
  // - 1 of them. In the mixed case two levels take 6 bytes, and the brace is the second byte of
  // the last pair. That case needs an even limit: with an odd one, limit / 2 pairs would still
  // fit.
  const Outcome cases[] = {
      {"sequences at the limit", R"({"deep":)" + at_limit + rest, ""},
      {"sequences past it", R"({"deep":)" + past_it + rest, depth_message(1, 8 + limit)},
      {"a million deep", R"({"deep":)" + nested(1'000'000, "[", "]") + rest,
       depth_message(1, 8 + limit)},
      {"maps at the limit", R"({"deep":)" + nested(limit - 1, R"({"a":)", "}") + rest, ""},
      {"maps past it", R"({"deep":)" + nested(limit, R"({"a":)", "}") + rest,
       depth_message(1, 8 + 5 * (limit - 1) + 1)},
      {"maps and sequences past it", R"({"deep":)" + nested(limit / 2, R"([{"a":)", "}]") + rest,
       depth_message(1, 8 + 6 * (limit / 2 - 1) + 2)},
      // Each level closed makes room again.
      {"siblings each at the limit", R"({"a":)" + at_limit + R"(,"b":)" + at_limit + rest, ""},
      {"in a family at the limit", in_family(limit - 3), ""},
      {"in a family past it", past_in_family, depth_message(1, axes + limit - 2)},
      {"on a later line", "{\"kind\":\"k\",\n\"x\":" + past_it + rest, depth_message(2, 4 + limit)},
  };
  expect_outcomes(cases, {WHOLE, 1, 7});
}

// Nothing past the bracket that goes too deep is read: the reader asks for
// no more than the chunk that holds it.
TEST(ReadFontsList, StopsEndlessNestingAtItsLimit) {
  std::size_t handed = 0;
  const auto read = read_fonts_list(endless(R"({"x":)", '[', handed));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), depth_message(1, 5 + CATALOGUE_DEPTH_LIMIT));
  // The bracket that goes too deep lies within the first chunk, so a further read of that size
  // would push the count past 64 KiB.
  EXPECT_LE(handed, 64 * 1024u);
}

std::string files_message(std::size_t line, std::size_t column) {
  return "map of files larger than the limit of " + std::to_string(FAMILY_FILES_LIMIT) +
         " entries at line " + std::to_string(line) + " column " + std::to_string(column);
}

// A map of `count` files, named by `name`, with the column within it of the
// closing quote of the first name past the limit (0 when none is).
struct FilesMap {
  std::string text;
  std::size_t past_limit = 0;
};

FilesMap files_map(std::size_t count, const std::function<std::string(std::size_t)>& name) {
  FilesMap map{.text = "{"};
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) map.text += ',';
    map.text += '"' + name(i) + '"';
    // Entries count from 0, so the one numbered FAMILY_FILES_LIMIT is the first past the limit. At
    // this moment the text ends with the closing quote of its name, so the size of the text is
    // that quote's column within the map.
    if (i == FAMILY_FILES_LIMIT) map.past_limit = map.text.size();
    map.text += R"(:"http://127.0.0.1/a.ttf")";
  }
  map.text += '}';
  return map;
}

std::string distinct_name(std::size_t i) {
  return "f" + std::to_string(i);
}

TEST(ReadFontsList, RefusesAFamilyWithMoreFilesThanItsLimit) {
  const std::size_t limit = FAMILY_FILES_LIMIT;
  const FilesMap at_limit = files_map(limit, distinct_name);
  const FilesMap past_it = files_map(limit + 1, distinct_name);
  // With one name throughout, the finished map would hold a single entry. It must be refused all
  // the same, as entries are counted while they are read.
  const FilesMap repeated =
      files_map(limit + 1, [](std::size_t) { return std::string("regular"); });
  const std::string family_start =
      R"({"kind":"k","family":"F","category":"c","variants":[],"subsets":[],"version":"v",)";
  // `extra` needs its own trailing comma, as "files" follows it directly.
  const auto family = [&](const FilesMap& files, std::string_view extra = "") {
    return family_start + std::string(extra) + R"("files":)" + files.text + "}";
  };
  const std::string list_start = "{\"kind\":\"k\",\"items\":[";
  // What stands before the files map in a document of one family: its size plus past_limit is the
  // column of the refused name.
  const std::string map_start = list_start + family_start + R"("files":)";
  const std::string tuple_start = list_start + R"(["k","F","c",[],[],"v",null,)";
  // In the last case the line feed comes just before "items":[, so these 9 bytes take the place of
  // list_start in the column. The skipped map stands in a family whose own files are at the limit,
  // so a count that took in both would refuse the document.
  const Outcome cases[] = {
      {"at the limit", list_start + family(at_limit) + "]}", ""},
      {"one past it", list_start + family(past_it) + "]}",
       files_message(1, map_start.size() + past_it.past_limit)},
      // Each entry costs a look-up, whether or not its name came before.
      {"one past it, every name the same", list_start + family(repeated) + "]}",
       files_message(1, map_start.size() + repeated.past_limit)},
      {"one past it, in a family written as a sequence", tuple_start + past_it.text + "]]}",
       files_message(1, tuple_start.size() + past_it.past_limit)},
      // The count is each family's own.
      {"two families, each at the limit",
       list_start + family(at_limit) + "," + family(at_limit) + "]}", ""},
      // A skipped map holds no files, however many entries it has.
      {"a skipped map past it",
       list_start + family(at_limit, R"("x":)" + past_it.text + ",") + "]}", ""},
      {"one past it on a later line", "{\"kind\":\"k\",\n\"items\":[" + family(past_it) + "]}",
       files_message(2, map_start.size() - list_start.size() + 9 + past_it.past_limit)},
  };
  expect_outcomes(cases, {WHOLE, 1, 7});

  // The table shows only that the document at the limit is read without an error; this shows that
  // its entries are there, down to the last one.
  const auto read = read_fonts_list(pieces_of(cases[0].document));
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_EQ(read->items.size(), 1u);
  EXPECT_EQ(read->items[0].files.size(), limit);
  EXPECT_EQ(read->items[0].files.find(distinct_name(limit - 1)), "http://127.0.0.1/a.ttf");
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Families as small as the document can write them, each followed by a
// comma.
std::string tiny_families(std::size_t count) {
  // Each takes 28 bytes with its comma, a number that a column below relies on. The text ends in a
  // comma, so another family has to follow it.
  return repeated(R"(["","","",[],[],"",null,{}],)", count);
}

std::string families_message(std::size_t column) {
  return "catalogue larger than the limit of " + std::to_string(CATALOGUE_FAMILIES_LIMIT) +
         " families at line 1 column " + std::to_string(column);
}

TEST(ReadFontsList, RefusesMoreFamiliesThanItsLimit) {
  const std::size_t limit = CATALOGUE_FAMILIES_LIMIT;
  const std::string list_start = R"({"kind":"k","items":[)";
  // Holds as many families as are allowed and the comma after them, so the byte that comes next,
  // at the size plus 1, opens the one too many.
  const std::string before_last = list_start + tiny_families(limit);
  // Its name, F, tells this family from the tiny ones, whose names are empty.
  const std::string as_map =
      R"({"kind":"k","family":"F","category":"c","variants":[],"subsets":[],"version":"v",)"
      R"("files":{}})";
  // In the list written as a sequence, the 6 bytes of ["k",[ come before the families. The skipped
  // member holds one sequence more than the limit, the last without a comma, and is still
  // accepted.
  const Outcome cases[] = {
      {"at the limit", list_start + tiny_families(limit - 1) + as_map + "]}", ""},
      // At the bracket that opens the family past the limit.
      {"one past it", before_last + R"(["","","",[],[],"",null,{}]]})",
       families_message(before_last.size() + 1)},
      {"one past it, written as a map", before_last + as_map + "]}",
       families_message(before_last.size() + 1)},
      {"one past it, in a list written as a sequence",
       R"(["k",[)" + tiny_families(limit) + as_map + "]]", families_message(6 + 28 * limit + 1)},
      // Sequences in a skipped member are no families.
      {"past it in a skipped member",
       R"({"x":[)" + repeated("[],", limit) + R"([]],"kind":"k","items":[]})", ""},
  };
  expect_outcomes(cases, {WHOLE, 7});

  const auto read = read_fonts_list(pieces_of(cases[0].document));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->items.size(), limit);
  // The family named F was written last, so the list runs to the very end of the document.
  EXPECT_EQ(read->items.back().family, "F");
}

std::string names_message(std::size_t column) {
  return "variants and subsets larger than the limit of " + std::to_string(CATALOGUE_NAMES_LIMIT) +
         " names in all at line 1 column " + std::to_string(column);
}

TEST(ReadFontsList, RefusesMoreNamesThanItsLimit) {
  const std::size_t limit = CATALOGUE_NAMES_LIMIT;
  const auto family = [](std::size_t variants, std::size_t subsets) {
    std::string names = repeated(R"("",)", variants);
    // The comma after the last name has to go, as a trailing comma would be a fault of its own.
    // With no names there is nothing to take off, and pop_back on an empty string is undefined.
    if (variants > 0) names.pop_back();
    std::string other = repeated(R"("s",)", subsets);
    if (subsets > 0) other.pop_back();
    return R"(["k","F","c",[)" + names + "],[" + other + R"(],"v",null,{}])";
  };
  const std::string list_start = R"({"kind":"k","items":[)";
  const std::string head = list_start + R"(["k","F","c",[)";
  // A variant takes 3 bytes with its comma, so the closing quote of the first one too many is 3 *
  // limit + 2 bytes after the head. Spread over two families, the names are a half and two
  // quarters of the limit, which add up to it only when it divides by four.
  const Outcome cases[] = {
      {"at the limit, in one family", list_start + family(limit, 0) + "]}", ""},
      // At the closing quote of the name past the limit.
      {"one past it", list_start + family(limit + 1, 0) + "]}",
       names_message(head.size() + 3 * limit + 2)},
      // The count is the whole catalogue's, variants and subsets together.
      {"at the limit over two families",
       list_start + family(limit / 2, limit / 4) + "," + family(0, limit / 4) + "]}", ""},
      {"one past it over two families",
       list_start + family(limit / 2, limit / 2) + "," + family(0, 1) + "]}",
       names_message(list_start.size() + family(limit / 2, limit / 2).size() + 1 +
                     std::string_view(R"(["k","F","c",[],["s")").size())},
      // Strings in a skipped member are no names of a family.
      {"past it in a skipped member",
       list_start + R"({"kind":"k","family":"F","category":"c","variants":[],"subsets":[],)" +
           R"("version":"v","files":{},"x":[)" + repeated(R"("",)", limit) + R"(""]}]})",
       ""},
  };
  expect_outcomes(cases, {WHOLE, 7});
}

TEST(ReadFontsList, RefusesADocumentLongerThanTheGivenSize) {
  const std::string document = "{\"kind\": \"k\",\n \"items\": []}\n";
  const auto read = [&](std::size_t limit, std::size_t piece) {
    return outcome(read_fonts_list(pieces_of(document, piece), limit));
  };
  for (const std::size_t piece : {WHOLE, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(read(document.size(), piece), "kind k\n");
    // Even white space past the limit is too much.
    EXPECT_EQ(read(document.size() - 1, piece),
              "error: document longer than the limit of 27 bytes at line 2 column 13");
    EXPECT_EQ(read(10, piece),
              "error: document longer than the limit of 10 bytes at line 1 column 10");
    // A fault before the limit is the document's own.
    EXPECT_EQ(outcome(read_fonts_list(pieces_of(R"({"kind": 5, "items": []})", piece), 15)),
              "error: invalid type: integer `5`, expected a string at line 1 column 10");
  }
  std::size_t handed = 0;
  const auto endless_spaces = read_fonts_list(endless(document, ' ', handed), 1000);
  ASSERT_FALSE(endless_spaces);
  EXPECT_EQ(endless_spaces.error().message(),
            "document longer than the limit of 1000 bytes at line 3 column 972");
  // One byte past the limit is enough to tell a document that ends there from a longer one.
  EXPECT_LE(handed, 1001u);
}

TEST(ReadFontsList, ReadsARealisticCatalogue) {
  const auto families = testing::realistic_families(1900, "http://127.0.0.1:8080");
  const std::string document = testing::realistic_catalogue_json(families);
  auto list = read_fonts_list(pieces_of(document));
  ASSERT_TRUE(list) << list.error().message();
  // The same families give both the document and the expected list, and comparing the two as text
  // shows where they part.
  EXPECT_EQ(describe(*list), describe(testing::fonts_list_of(families)));
}

TEST(ReadFontsList, ReadsWhatTheSmallBuilderWrites) {
  // The second name holds a quote, a backslash and a line feed, which JSON takes only as escapes,
  // so what the builder escapes the reader must turn back into the same text.
  std::vector<CatalogueFamily> families = {
      testing::catalogue_family("Abel", "sans-serif", {{"regular", "http://127.0.0.1/a.ttf"}}),
      testing::catalogue_family("Q \"\\\n", "serif",
                                {{"regular", "http://127.0.0.1/q.ttf"}, {"italic", "x"}}),
  };
  families[1].modified = "2022-09-22";
  auto list = read_fonts_list(pieces_of(testing::small_catalogue_json(families)));
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(describe(*list), describe(testing::fonts_list_of(families)));
  EXPECT_EQ(read_outcome(testing::small_catalogue_json({})), "kind webfonts#webfontList\n");
}

TEST(ReadFontsList, AFailingSourceGivesItsOwnError) {
  const std::string document = R"({"kind":"k","items":[]})";
  const std::string_view pieces[] = {std::string_view(document).substr(0, 10),
                                     std::string_view(document).substr(10)};
  // With both pieces delivered the document is whole and only its end is
  // missing; the break still counts.
  for (std::size_t delivered : {0u, 1u, 2u}) {
    SCOPED_TRACE(delivered);
    ByteSource source = [&, calls = std::size_t{0}](
                            char* buffer, std::size_t size) mutable -> Result<std::size_t> {
      // Tested before a piece is taken, which keeps the index in range: with 2 delivered, the
      // third call fails instead of reaching past the array.
      if (calls == delivered) return Error("Connection reset by peer");
      const std::string_view piece = pieces[calls++];
      std::memcpy(buffer, piece.data(), std::min(size, piece.size()));
      return std::min(size, piece.size());
    };
    auto list = read_fonts_list(source);
    ASSERT_FALSE(list);
    // The source's message comes through as it is, with no line and column added. It also wins
    // over what the cut document would give by itself, such as being empty when nothing was
    // delivered.
    EXPECT_EQ(list.error().message(), "Connection reset by peer");
  }
}

}  // namespace
}  // namespace glyphmark
