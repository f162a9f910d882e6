#pragma once
// The quoted form in which progress lines show a path: the text between double
// quotes, with every character that would not read back plainly escaped.

#include <string>
#include <string_view>

namespace glyphmark {

// Backslash before '"', '\'' and '\\'; \t \r \n; unprintable characters and
// combining marks as \u{hex}; bytes that are not valid UTF-8 as \xHH.
std::string quote_path(std::string_view path);

}  // namespace glyphmark
