#include "service/html.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace glyphmark {
namespace {

using namespace std::string_literals;

constexpr std::string_view CSS_BASE = "http://127.0.0.1";

std::string page(std::string_view family, const std::vector<std::string>& variants,
                 std::string_view text, double size = 1, bool dark = false) {
  std::string document;
  int calls = 0;
  generate(family, variants, text, size, dark, CSS_BASE, [&](const std::string& d) {
    document = d;
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  return document;
}

TEST(HtmlTest, WorkedExampleIsExactWhateverTheVariantOrder) {
  const std::string expected =
      "<!DOCTYPE html><html><head><link rel=\"stylesheet\" "
      "href=\"http://127.0.0.1/css?family=Demo Serif:400,400i,700\"></link><style>"
      "body { font-size: 1.5em; font-family: 'Demo Serif'; }"
      "html { margin: 0; border: 0; padding: 0 }p { margin: .5em }"
      "#w400 { font-weight: 400; }"
      "#w400i { font-style: italic; font-weight: 400; }"
      "#w700 { font-weight: 700; }"
      "</style><style>html { background: #333; color: #FFF }</style></head><body>"
      "<div id=\"w400\"><h3>400</h3><p>Hello</p><p>World</p></div>"
      "<div id=\"w400i\"><h3>400i</h3><p>Hello</p><p>World</p></div>"
      "<div id=\"w700\"><h3>700</h3><p>Hello</p><p>World</p></div>"
      "</body></html>";
  std::vector<std::string> variants = {"700", "italic", "regular"};
  std::sort(variants.begin(), variants.end());
  do {
    SCOPED_TRACE(variants[0] + "," + variants[1] + "," + variants[2]);
    EXPECT_EQ(page("Demo Serif", variants, "Hello\nWorld", 1.5, true), expected);
  } while (std::next_permutation(variants.begin(), variants.end()));
}

TEST(HtmlTest, NoVariantsGiveAnEmptyBody) {
  const std::string head =
      "<!DOCTYPE html><html><head><link rel=\"stylesheet\" "
      "href=\"http://127.0.0.1/css?family=Empty:\"></link><style>"
      "body { font-size: 1em; font-family: 'Empty'; }"
      "html { margin: 0; border: 0; padding: 0 }p { margin: .5em }</style><style>";
  EXPECT_EQ(page("Empty", {}, "text", 1, false), head + "</style></head><body></body></html>");
  EXPECT_EQ(page("Empty", {}, "text", 1, true),
            head + "html { background: #333; color: #FFF }</style></head><body></body></html>");
}

TEST(HtmlTest, CoincidingStyleCodesAppearTwiceEverywhere) {
  const std::string expected =
      "<!DOCTYPE html><html><head><link rel=\"stylesheet\" "
      "href=\"http://127.0.0.1/css?family=Twin:400,400,700,700i\"></link><style>"
      "body { font-size: 2em; font-family: 'Twin'; }"
      "html { margin: 0; border: 0; padding: 0 }p { margin: .5em }"
      "#w400 { font-weight: 400; }#w400 { font-weight: 400; }"
      "#w700 { font-weight: 700; }#w700i { font-style: italic; font-weight: 700; }"
      "</style><style></style></head><body>"
      "<div id=\"w400\"><h3>400</h3></div><div id=\"w400\"><h3>400</h3></div>"
      "<div id=\"w700\"><h3>700</h3></div><div id=\"w700i\"><h3>700i</h3></div>"
      "</body></html>";
  EXPECT_EQ(page("Twin", {"700italic", "regular", "700", "400"}, "", 2), expected);
}

TEST(HtmlTest, StyleCodeIsTheTextUpToTheLastNumeral) {
  const struct {
    std::string variant;
    std::string code;
  } cases[] = {
      {"regular", "400"},
      {"italic", "400i"},
      {"100", "100"},
      {"100italic", "100i"},
      {"900italic", "900i"},
      {"", "400"},
      {"bold", "400"},
      {"Italic", "400"},
      {"italics", "400"},
      {"700 italic", "700"},
      {"700italicx", "700"},
      {"700bold", "700"},
      {"a1b2c", "a1b2"},
      {"v2italic", "v2i"},
      {"\u0667\u0660\u0660italic", "\u0667\u0660\u0660i"},  // Arabic-Indic digits (Nd)
      {"\u00BDitalic", "\u00BDi"},                          // vulgar fraction one half (No)
      {"\u216B", "\u216B"},                                 // roman numeral twelve (Nl)
      {"wide\uFF17\u00E9", "wide\uFF17"},                   // fullwidth seven, then a letter
      {"\xFF", "400"},                                      // not UTF-8: no numeral in it
      {"7\xFFitalic", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    EXPECT_EQ(get_style(c.variant), c.code);
  }
}

TEST(HtmlTest, SizeIsTheShortestPlainDecimal) {
  const struct {
    double size;
    const char* text;
  } cases[] = {
      {2, "2"},
      {1.5, "1.5"},
      {1.25, "1.25"},
      {0.1, "0.1"},
      {100, "100"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string rule = "body { font-size: "s + c.text + "em; font-family: 'F'; }";
    EXPECT_NE(page("F", {}, "", c.size).find(rule), std::string::npos);
  }
}

TEST(HtmlTest, SampleTextIsCutIntoParagraphsAtLineFeeds) {
  const struct {
    std::string text;
    std::string paragraphs;
  } cases[] = {
      {"", ""},
      {"one", "<p>one</p>"},
      {"a\r\n\nb\n", "<p>a</p><p></p><p>b</p>"},
      {"\n", "<p></p>"},
      {"\n\n", "<p></p><p></p>"},
      {"a\r\r\nb", "<p>a\r</p><p>b</p>"},
      {"a\rb", "<p>a\rb</p>"},
      {"end\r", "<p>end</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string document = page("F", {"regular", "700"}, c.text);
    std::string blocks = "<div id=\"w400\"><h3>400</h3>" + c.paragraphs +
                         "</div><div id=\"w700\"><h3>700</h3>" + c.paragraphs + "</div>";
    EXPECT_NE(document.find("<body>" + blocks + "</body>"), std::string::npos) << document;
  }
}

TEST(HtmlTest, HtmlPartsEscapeExactlyFourCharacters) {
  std::string document =
      page("A&B <\"C'> \u65E5\u672C", {"\"5", "regular"}, "<b>&\"' caf\u00E9</b>", 1);
  const std::string family = "A&amp;B &lt;&quot;C'&gt; \u65E5\u672C";
  for (const std::string& piece : {
           "href=\"http://127.0.0.1/css?family=" + family + ":&quot;5,400\"",
           "font-family: 'A&amp;B &lt;&quot;C\\27 &gt; \u65E5\u672C'; }"s,
           "<div id=\"w&quot;5\"><h3>&quot;5</h3><p>&lt;b&gt;&amp;&quot;' caf\u00E9&lt;/b&gt;</p>"s,
       }) {
    SCOPED_TRACE(piece);
    EXPECT_NE(document.find(piece), std::string::npos) << document;
  }
}

// Inside the style element nothing a catalogue gives may end the family's
// string, a rule or a block: what could is written as a CSS escape. (The web
// view test shows the same pages keep their rules in a real engine.)
TEST(HtmlTest, StyleValuesCannotLeaveTheirPlaceInTheStylesheet) {
  const struct {
    std::string family;
    std::string body_rule;
  } families[] = {
      {"Plain Name 42", "font-family: 'Plain Name 42'; }"},
      {"a'b", "font-family: 'a\\27 b'; }"},
      {"a\\'; } x { y: '", "font-family: 'a\\5c \\27 ; } x { y: \\27 '; }"},
      {"a\nb\rc\fd\te\x7F", "font-family: 'a\\a b\\d c\\c d\\9 e\\7f '; }"},
      {"a</style>b", "font-family: 'a&lt;/style&gt;b'; }"},
      {"a\0b"s, "font-family: 'a\uFFFDb'; }"},
      {"url(x) @import", "font-family: 'url(x) @import'; }"},
  };
  for (const auto& f : families) {
    SCOPED_TRACE(f.family);
    EXPECT_NE(page(f.family, {}, "").find(f.body_rule), std::string::npos)
        << page(f.family, {}, "");
  }

  const struct {
    std::string variant;
    std::string rule;
    std::string block;
  } codes[] = {
      {"700italic", "#w700i { font-style: italic; font-weight: 700; }",
       "<div id=\"w700i\"><h3>700i</h3>"},
      {"a-b_c\u00E91", "#wa-b_c\u00E91 { font-weight: a-b_c\u00E91; }",
       "<div id=\"wa-b_c\u00E91\"><h3>a-b_c\u00E91</h3>"},
      {"1}x{2", "#w1\\7d x\\7b 2 { font-weight: 1\\7d x\\7b 2; }",
       "<div id=\"w1}x{2\"><h3>1}x{2</h3>"},
      {"1;b:url(u)2italic",
       "#w1\\3b b\\3a url\\28 u\\29 2i { font-style: italic; font-weight: 1\\3b b\\3a url\\28 "
       "u\\29 2; }",
       "<div id=\"w1;b:url(u)2i\"><h3>1;b:url(u)2i</h3>"},
      {"@import 'x'3",
       "#w\\40 import\\20 \\27 x\\27 3 { font-weight: \\40 import\\20 \\27 x\\27 3; }",
       "<div id=\"w@import 'x'3\"><h3>@import 'x'3</h3>"},
      {"</style>4", "#w\\3c \\2f style\\3e 4 { font-weight: \\3c \\2f style\\3e 4; }",
       "<div id=\"w&lt;/style&gt;4\"><h3>&lt;/style&gt;4</h3>"},
      {"\\\n\"5", "#w\\5c \\a \\22 5 { font-weight: \\5c \\a \\22 5; }",
       "<div id=\"w\\\n&quot;5\"><h3>\\\n&quot;5</h3>"},
      {"\0"
       "6"s,
       "#w\uFFFD6 { font-weight: \uFFFD6; }", "<div id=\"w\uFFFD6\"><h3>\uFFFD6</h3>"},
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(c.variant);
    const std::string document = page("F", {c.variant}, "");
    EXPECT_NE(document.find("p { margin: .5em }" + c.rule + "</style>"), std::string::npos)
        << document;
    EXPECT_NE(document.find("<body>" + c.block + "</div></body>"), std::string::npos) << document;
  }
}

TEST(HtmlTest, NulCharactersBecomeReplacementCharacters) {
  std::string document = page("A\0B"s, {"regular"}, "x\0y"s);
  EXPECT_EQ(std::strlen(document.c_str()), document.size());
  EXPECT_NE(document.find("family=A\uFFFDB:400\""), std::string::npos) << document;
  EXPECT_NE(document.find("font-family: 'A\uFFFDB'; }"), std::string::npos) << document;
  EXPECT_NE(document.find("<p>x\uFFFDy</p>"), std::string::npos) << document;
}

// The oracles below spell out, byte by byte, what each place in the page
// may hold; the page is checked for every byte in each place.
std::string html_text(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\0':
      return "\uFFFD";
    default:
      return std::string(1, c);
  }
}

std::string css_hex(unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\%x ", byte);
  return escape;
}

// Inside a quoted CSS string: the quote, the backslash and the controls but
// NUL go as hexadecimal escapes; the rest is HTML text.
std::string css_string_text(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const bool control = (byte < 0x20 && byte != 0) || byte == 0x7F;
  return c == '\'' || c == '\\' || control ? css_hex(byte) : html_text(c);
}

// In a selector or a property value: letters, digits, "-", "_" and the bytes
// of non-ASCII characters stand; NUL is shown as in the HTML; all else is a
// hexadecimal escape.
std::string css_name_text(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const bool stands = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || byte >= 0x80;
  if (stands) return std::string(1, c);
  return c == '\0' ? "\uFFFD" : css_hex(byte);
}

bool contains(const std::string& document, const std::string& part) {
  return document.find(part) != std::string::npos;
}

TEST(HtmlTest, EveryByteOfTheSampleTextIsHtmlText) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    const std::string document = page("F", {"regular"}, std::string("a") + c + "z");
    const std::string expected = c == '\n' ? "<p>a</p><p>z</p>" : "<p>a" + html_text(c) + "z</p>";
    EXPECT_TRUE(contains(document, "<h3>400</h3>" + expected + "</div>")) << document;
  }
}

TEST(HtmlTest, EveryByteOfTheFamilyNameIsEscapedForItsPlace) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    const std::string document = page(std::string("a") + c + "z", {"regular"}, "x");
    EXPECT_TRUE(contains(document,
                         "href=\"http://127.0.0.1/css?family=a" + html_text(c) + "z:400\"></link>"))
        << document;
    EXPECT_TRUE(contains(document, "font-family: 'a" + css_string_text(c) + "z'; }")) << document;
  }
}

TEST(HtmlTest, EveryByteOfAStyleCodeIsEscapedForItsPlace) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    // The code is the whole name, which ends in a digit.
    const std::string code = std::string("a") + c + "1";
    const std::string document = page("F", {code}, "x");
    const std::string name = "a" + css_name_text(c) + "1";
    EXPECT_TRUE(contains(document, "#w" + name + " { font-weight: " + name + "; }")) << document;
    EXPECT_TRUE(
        contains(document, "<div id=\"wa" + html_text(c) + "1\"><h3>a" + html_text(c) + "1</h3>"))
        << document;
  }
}

TEST(HtmlTest, FontUrlPutsTheCssAddressBeforeTheFamilyValue) {
  EXPECT_EQ(get_font_url(CSS_BASE, "Open Sans:400,700i"),
            "http://127.0.0.1/css?family=Open Sans:400,700i");
  EXPECT_EQ(get_font_url(CSS_BASE, ""), "http://127.0.0.1/css?family=");
}

}  // namespace
}  // namespace glyphmark
