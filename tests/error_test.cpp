/*
 * Checks how an error and its chain of causes become text, comparing whole strings so that spacing
 * and line breaks count as well. Errors are nested from the inside out; short_form shows the
 * outermost message, and long_form adds the causes below it. Errors made from a system error
 * number are checked for text, number and lack of a cause.
 */
#include "base/error.hpp"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>

#include "base/quote.hpp"

namespace glyphmark {
namespace {

struct FormCase {
  const char* name;
  Error error;
  const char* short_text;
  const char* long_text;
};

// The innermost error is built first, so reading from the outside gives outer, first, second,
// third.
Error chain(const char* outer, const char* first, const char* second, const char* third) {
  return Error(outer, Error(first, Error(second, Error(third))));
}

// A single cause is indented by four spaces and has no number. Two or more are numbered from 0,
// outermost first, and the further lines of a cause are indented by seven spaces to line up with
// the text after "0: ". The outer message is not indented, even over several lines.
TEST(ErrorForms, ShortIsTheOuterMessageAndLongListsTheCauses) {
  const FormCase cases[] = {
      {"no cause", Error("home directory not found"), "home directory not found",
       "home directory not found"},
      {"one cause", Error("failed to fetch fonts from server", Error("Could not resolve host")),
       "failed to fetch fonts from server",
       "failed to fetch fonts from server\n\nCaused by:\n    Could not resolve host"},
      {"three causes", chain("outer", "first", "second", "third"), "outer",
       "outer\n\nCaused by:\n    0: first\n    1: second\n    2: third"},
      {"one cause of two lines", Error("outer", Error("line one\nline two")), "outer",
       "outer\n\nCaused by:\n    line one\n    line two"},
      {"numbered cause of two lines", Error("outer", Error("first\nmore", Error("second"))),
       "outer", "outer\n\nCaused by:\n    0: first\n       more\n    1: second"},
      {"multi-line outer message is left alone", Error("top\nnext", Error("cause")), "top\nnext",
       "top\nnext\n\nCaused by:\n    cause"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(short_form(c.error), c.short_text);
    EXPECT_EQ(long_form(c.error), c.long_text);
  }
}

TEST(ErrorForms, EveryMessageIsEscapedAndKeepsItsLines) {
  // A certificate subject as a server may send it: escape, bell, and a
  // right-to-left override that would reverse what follows on screen.
  const std::string hostile = "CN=\x1b]0;owned\x07\u202etxt.exe";
  const std::string shown = "CN=\\u{1b}]0;owned\\u{7}\\u{202e}txt.exe";
  // Holds std::string where FormCase holds pointers, because these texts are joined at run time
  // and must be owned by the row.
  struct Case {
    const char* name;
    Error error;
    std::string short_text, long_text;
  };
  // Line breaks stay, while a tab becomes \t. Backslashes are left alone, so text that has already
  // been through printable() is not escaped twice.
  const Case cases[] = {
      {"outer message", Error(hostile), shown, shown},
      {"single cause of two lines", Error("outer", Error(hostile + "\nsecond line")), "outer",
       "outer\n\nCaused by:\n    " + shown + "\n    second line"},
      {"numbered causes", Error("outer", Error(hostile, Error("last\t"))), "outer",
       "outer\n\nCaused by:\n    0: " + shown + "\n    1: last\\t"},
      // A message that quotes outside text already escaped it once.
      {"escaped quote", Error("outer", Error("string \"" + printable("a\\b\x1b") + "\"")), "outer",
       "outer\n\nCaused by:\n    string \"a\\\\b\\u{1b}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(short_form(c.error), c.short_text);
    EXPECT_EQ(long_form(c.error), c.long_text);
  }
}

TEST(ErrorForms, IndexFieldGrowsPastOneDigit) {
  Error error("innermost");
  // Eleven wraps around "innermost" give twelve causes, numbered 0 to 11. The numbers are
  // right-aligned, so 10 has one space less before it than 9 and the colons stay in line.
  for (int i = 0; i < 11; ++i) error = Error("level", error);
  std::string text = long_form(Error("outer", error));
  EXPECT_NE(text.find("\n    9: level\n   10: level\n   11: innermost"), std::string::npos) << text;
}

TEST(ErrorFromErrno, CarriesTheSystemTextAndNumber) {
  Error error = Error::from_errno(ENOENT);
  EXPECT_EQ(error.message(), std::strerror(ENOENT));
  EXPECT_EQ(error.errno_value(), ENOENT);
  EXPECT_EQ(error.cause(), nullptr);
  // An error made from a message alone reports 0, so 0 means that no system error number is
  // attached.
  EXPECT_EQ(Error("context").errno_value(), 0);
}

}  // namespace
}  // namespace glyphmark
