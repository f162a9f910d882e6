/*
 * Turns the selected row into what the window shows: the title, the preview page and which of
 * Install and Uninstall is offered. Selecting stores the row's index in `current`, and
 * update_preview reads it back, so a later change of text or size redraws the same family.
 */
#include <optional>
#include <string>

#include "dirs.hpp"
#include "html.hpp"
#include "ui/action_helpers.hpp"
#include "ui/app.hpp"
#include "utils.hpp"

namespace glyphmark {

void App::select_row(std::uint64_t index) {
  current = index;
  const FontRow* row = row_at(*main.fonts, index);
  if (!row) return;
  gtk_header_bar_set_title(header.container.get(), displayable(row->family).c_str());
  update_preview();

  // The title and the preview are already up to date here, so a failure costs only the two
  // buttons.
  const Result<std::string> dir = font_cache();
  if (!dir) {
    report("unable to get font cache: " + short_form(dir.error()));
    set_buttons(header, false, false);
    return;
  }
  const bool installed = is_installed(fonts_archive, row->family, *dir);
  set_buttons(header, !installed, installed);
}

void App::update_preview() {
  const FontRow* row = row_at(*main.fonts, current);
  if (!row) return;
  const std::optional<std::string> text = get_buffer(main.sample_buffer.get());
  if (!text) return;
  const double size = gtk_spin_button_get_value(header.font_size.get());
  const bool dark = gtk_toggle_button_get_active(header.dark_preview.as<GtkToggleButton>());

  WebKitWebView* view = main.view.get();
  generate(row->family, row->variants, *text, size, dark, [view](const std::string& document) {
    webkit_web_view_load_html(view, document.c_str(), nullptr);
  });
}

}  // namespace glyphmark
