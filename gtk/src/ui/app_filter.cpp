#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/action_helpers.hpp"
#include "ui/app.hpp"
#include "utils.hpp"

namespace glyphmark {

namespace {

// The first row of the family, or past the end when no row has it.
std::uint64_t index_of(const std::vector<FontRow>& rows, std::string_view family) {
  std::uint64_t index = 0;
  while (index < rows.size() && rows[index].family != family) ++index;
  return index;
}

}  // namespace

void App::filter_categories() {
  const GCharPtr active(gtk_combo_box_text_get_active_text(main.categories.get()));
  if (!active) return;
  const std::string_view category = active.get();
  const std::optional<std::string> search = get_search(main.search.as<GtkEntry>());
  const bool show_installed =
      gtk_toggle_button_get_active(header.show_installed.as<GtkToggleButton>());

  for (const FontRow& row : main.fonts->fonts) {
    // The entry shows the category as GTK could take it, so compare that form.
    const bool visible = (category == "All" || category == displayable(row.category)) &&
                         (!search || row.contains(*search)) &&
                         (show_installed || !is_installed(fonts_archive, row.family, font_dir));
    gtk_widget_set_visible(row.container.as<GtkWidget>(), visible);
  }
}

void App::sort(Sorting sorting) {
  Result<FontsList> fetched = obtain(sorting);
  if (!fetched) {
    report("failed to get font archive: " + short_form(fetched.error()));
    return;
  }
  // The title and the buttons name the current family, so the index follows
  // that family to its new row: Install and Uninstall must never act on
  // another family that merely took its place.
  const FontRow* row = row_at(*main.fonts, current);
  const std::optional<std::string> family =
      row ? std::optional<std::string>(row->family) : std::nullopt;

  fonts_archive = std::move(fetched).value();
  main.fonts->update(fonts_archive.items);
  if (family) {
    current = index_of(main.fonts->fonts, *family);
    if (!row_at(*main.fonts, current)) set_buttons(header, false, false);
  }
  filter_categories();
}

}  // namespace glyphmark
