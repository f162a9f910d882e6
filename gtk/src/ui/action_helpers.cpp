/*
 * Stateless helpers that look up rows and families, set buttons and print lines, working only from
 * their arguments.
 */
#include "ui/action_helpers.hpp"

#include <cstdio>
#include <string>

#include "dirs.hpp"

namespace glyphmark {

const FontRow* row_at(const FontList& list, std::uint64_t index) {
  if (index >= list.fonts.size()) return nullptr;
  // Points into the list's own storage, so don't keep it past a change to `fonts`.
  return &list.fonts[index];
}

bool is_installed(const FontsList& archive, std::string_view family, std::string_view dir) {
  const Font* font = archive.get_family(family);
  if (!font) return false;
  for (const auto& [variant, address] : font->files) {
    // One absent file settles it: two of three present gives false.
    if (!font_exists(dir, family, variant, address)) return false;
  }
  return true;
}

void set_buttons(const Header& header, bool install, bool uninstall) {
  gtk_widget_set_visible(header.install.as<GtkWidget>(), install);
  gtk_widget_set_visible(header.uninstall.as<GtkWidget>(), uninstall);
}

void report(std::string_view line) {
  std::string text(line);
  text += '\n';
  // Written by length, so a zero byte does not end the line early.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace glyphmark
