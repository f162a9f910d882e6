#pragma once
// Outside text made safe to show on one line: every character that would not
// read back plainly is escaped, so that no name or server text can move the
// cursor, retitle a terminal or reorder what follows it.

#include <string>
#include <string_view>

namespace glyphmark {

// The quoted form in which progress lines show a path, between double quotes.
// Backslash before '"', '\'' and '\\'; \t \r \n; unprintable characters, line
// and paragraph separators and combining marks as \u{hex}; bytes that are not
// valid UTF-8 as \xHH.
std::string quote_path(std::string_view path);

// Text as it stands where it reads plainly (letters of any script with their
// marks, digits, spaces, punctuation, quotes); escaped as quote_path does
// otherwise: backslash as \\, \t \r \n, other control and unprintable
// characters as \u{hex}, invalid UTF-8 as \xHH.
std::string printable(std::string_view text);

// As printable, but a backslash stays single: what printable() already made
// of a text passes through unchanged, so a message that quotes outside text
// is not escaped twice on its way to the terminal.
std::string terminal_safe(std::string_view text);

}  // namespace glyphmark
