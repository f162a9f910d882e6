#include <string>

#include "ui/action_helpers.hpp"
#include "ui/app.hpp"

namespace glyphmark {

void App::install() {
  const FontRow* row = row_at(*main.fonts, current);
  if (!row) return;
  // The progress lines are shown nowhere.
  std::string progress;
  if (const Result<void> done = fonts_archive.download(progress, row->family); !done) {
    report("unable to install font: " + short_form(done.error()));
    return;
  }
  set_buttons(header, false, true);
  // With installed families hidden, the row goes at once. Otherwise it stays
  // as the category and search left it: showing it could bring back a row
  // that they hide.
  if (!gtk_toggle_button_get_active(header.show_installed.as<GtkToggleButton>()))
    gtk_widget_set_visible(row->container.as<GtkWidget>(), FALSE);
  sender.send(event::RefreshFontCache{});
  report(row->family + " installed");
}

void App::uninstall() {
  const FontRow* row = row_at(*main.fonts, current);
  if (!row) return;
  std::string progress;
  if (const Result<void> done = fonts_archive.remove(progress, row->family); !done) {
    report("unable to remove font: " + short_form(done.error()));
    return;
  }
  set_buttons(header, true, false);
  sender.send(event::RefreshFontCache{});
  report(row->family + " uninstalled");
}

}  // namespace glyphmark
