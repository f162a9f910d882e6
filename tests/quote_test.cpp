#include "base/quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace glyphmark {
namespace {

struct QuoteCase {
  std::string path;
  std::string quoted;
};

TEST(QuotePath, EscapesWhatWouldNotReadBackPlainly) {
  using namespace std::string_literals;
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"/home/u/.local/share/fonts/Acme Sans_italic.ttf",
       R"("/home/u/.local/share/fonts/Acme Sans_italic.ttf")"},
      {R"(Say "hi")", R"("Say \"hi\"")"},
      {"Jane's Hand", R"("Jane\'s Hand")"},
      {R"(back\slash)", R"("back\\slash")"},
      {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
      {"nul\0here"s, R"("nul\u{0}here")"},
      {"esc\x1b", R"("esc\u{1b}")"},
      {"del\x7f", R"("del\u{7f}")"},
      // Printable characters beyond ASCII stay as they are.
      {"Noto Sans 日本語_ß€", R"("Noto Sans 日本語_ß€")"},
      {"emoji \xF0\x9F\x98\x80", "\"emoji \xF0\x9F\x98\x80\""},
      // Combining marks, also right after a letter they would join.
      {"e\xCC\x81", R"("e\u{301}")"},
      {"\xE0\xA4\x95\xE0\xA4\xBE", "\"\xE0\xA4\x95\\u{93e}\""},
      // Unprintable code points: C1 control, format characters, unassigned.
      {"c1\xC2\x85", R"("c1\u{85}")"},
      {"zw\xE2\x80\x8B", R"("zw\u{200b}")"},
      {"bom\xEF\xBB\xBF", R"("bom\u{feff}")"},
      {"unassigned\xF4\x8F\xBF\xBF", R"("unassigned\u{10ffff}")"},
      // Invalid UTF-8, byte for byte, then decoding goes on.
      {"bad\xFFgood", R"("bad\xFFgood")"},
      {"lone\x80", R"("lone\x80")"},
      {"cut\xE2\x82", R"("cut\xE2\x82")"},
      {"cut\xE2\x82"
       "A",
       R"("cut\xE2\x82A")"},
      {"overlong\xC0\x80", R"("overlong\xC0\x80")"},
      {"surrogate\xED\xA0\x80", R"("surrogate\xED\xA0\x80")"},
      {"too big\xF4\x90\x80\x80", R"("too big\xF4\x90\x80\x80")"},
      {"\xC3\xA9\xC3", "\"\xC3\xA9\\xC3\""},
      {"line\xE2\x80\xA8sep", R"("line\u{2028}sep")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(quote_path(c.path), c.quoted);
  }
}

struct PrintableCase {
  std::string text;
  std::string shown;
};

TEST(Printable, LeavesPlainTextAndEscapesWhatCouldActOnATerminal) {
  using namespace std::string_literals;
  const PrintableCase cases[] = {
      {"", ""},
      {"Abel", "Abel"},
      {"Jane's \"Hand\" (2), 50% off; a/b", "Jane's \"Hand\" (2), 50% off; a/b"},
      {"Noto Sans 日本語 Ω ß€ \xF0\x9F\x98\x80", "Noto Sans 日本語 Ω ß€ \xF0\x9F\x98\x80"},
      // Marks stay with the letter they belong to.
      {"e\xCC\x81 \xE0\xA4\x95\xE0\xA4\xBE", "e\xCC\x81 \xE0\xA4\x95\xE0\xA4\xBE"},
      {R"(back\slash)", R"(back\\slash)"},
      {"a\tb\rc\nd", R"(a\tb\rc\nd)"},
      // A title rewrite and a screen clear.
      {"\x1b]0;owned\x07\x1b[2J", R"(\u{1b}]0;owned\u{7}\u{1b}[2J)"},
      {"nul\0del\x7f"s, R"(nul\u{0}del\u{7f})"},
      {"c1\xC2\x9B"
       "2J",
       R"(c1\u{9b}2J)"},
      {"bidi\xE2\x80\xAEtxt.exe", R"(bidi\u{202e}txt.exe)"},
      {"zw\xE2\x80\x8Bj", R"(zw\u{200b}j)"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"(line\u{2028}para\u{2029})"},
      {"bad\xFFgood", R"(bad\xFFgood)"},
      {"cut\xE2\x82", R"(cut\xE2\x82)"},
      {"surrogate\xED\xA0\x80", R"(surrogate\xED\xA0\x80)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

TEST(TerminalSafe, PassesWhatPrintableMadeUnchangedForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string shown = printable(std::string(1, static_cast<char>(b)) + "\\n");
    EXPECT_EQ(terminal_safe(shown), shown);
  }
}

TEST(TerminalSafe, EscapesAsPrintableDoesButKeepsABackslashSingle) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string text(1, static_cast<char>(b));
    EXPECT_EQ(terminal_safe(text), b == '\\' ? "\\" : printable(text));
  }
}

}  // namespace
}  // namespace glyphmark
