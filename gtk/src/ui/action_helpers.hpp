#pragma once
// What the application object's actions share: finding the row they act on,
// telling whether a family is on disk, and reporting one line.

#include <cstdint>
#include <string_view>

#include "fonts.hpp"
#include "ui/widgets/fontlist.hpp"
#include "ui/widgets/header.hpp"

namespace glyphmark {

// The row at `index`, or nullptr when the index is past the end.
const FontRow* row_at(const FontList& list, std::uint64_t index);

// Whether every file of the family is in `dir`; a family without files is
// installed, one missing from the catalogue is not.
bool is_installed(const FontsList& archive, std::string_view family, std::string_view dir);

// Sets Install visible, then Uninstall.
void set_buttons(const Header& header, bool install, bool uninstall);

// Writes the text and a line feed to standard error in one piece, so that a
// child sharing the stream cannot split the line.
void report(std::string_view line);

}  // namespace glyphmark
