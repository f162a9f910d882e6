// The application object's eight actions, each run by the event loop.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/quote.hpp"
#include "service/html.hpp"
#include "service/obtain.hpp"
#include "store/dirs.hpp"
#include "ui/app.hpp"
#include "ui/busy_cursor.hpp"
#include "ui/connected.hpp"
#include "utils.hpp"

namespace glyphmark {

namespace {

// Writes the text and a line feed to standard error in one piece, so that a
// child sharing the stream cannot split the line.
void report(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool is_active(const Ref<GtkCheckButton>& button) {
  return gtk_toggle_button_get_active(button.as<GtkToggleButton>()) != FALSE;
}

// The progress lines that say a file could not be deleted, each as it stands
// (it quotes the path safely).
void report_failed_removals(std::string_view progress) {
  constexpr std::string_view FAILED = "Unable to remove ";
  while (!progress.empty()) {
    const std::size_t end = progress.find('\n');
    const std::string_view line = progress.substr(0, end);
    if (line.starts_with(FAILED)) report(line);
    progress.remove_prefix(end == std::string_view::npos ? progress.size() : end + 1);
  }
}

// The first row of the family, or past the end when no row has it.
std::uint64_t index_of(const std::vector<FontRow>& rows, std::string_view family) {
  std::uint64_t index = 0;
  while (index < rows.size() && rows[index].family != family) ++index;
  return index;
}

// The current family's page, from the controls as they stand.
void draw_preview(const App& app) {
  const FontRow* row = app.main.fonts->at(app.current);
  if (!row) return;
  const std::optional<std::string> text = get_buffer(app.main.sample_buffer.get());
  if (!text) return;
  const double size = gtk_spin_button_get_value(app.header.font_size.get());
  const bool dark = is_active(app.header.dark_preview);

  WebKitWebView* view = app.main.view.get();
  generate(row->family, row->variants, *text, size, dark, app.css_base,
           [view](const std::string& document) {
             webkit_web_view_load_html(view, document.c_str(), nullptr);
           });
}

}  // namespace

void App::filter_categories() {
  const GCharPtr active(gtk_combo_box_text_get_active_text(main.categories.get()));
  if (!active) return;
  const std::string_view category = active.get();
  const std::optional<std::string> search = get_search(main.search.as<GtkEntry>());
  const bool show_installed = is_active(header.show_installed);

  // What the installed test needs, built once for this pass and only when
  // it is asked: nothing is kept between runs.
  std::optional<InstalledFamilies> installed;
  if (!show_installed) installed.emplace(fonts_archive, font_dir);

  const std::optional<std::string> key =
      search ? std::optional<std::string>(search_key(*search)) : std::nullopt;
  // The entry shows the category as GTK could take it, so compare that form;
  // there are few categories, so each is put in that form once.
  std::unordered_map<std::string_view, bool> chosen_category;
  auto in_category = [&](const std::string& row_category) {
    if (category == "All") return true;
    const auto [found, added] = chosen_category.try_emplace(row_category, false);
    if (added) found->second = category == displayable(row_category);
    return found->second;
  };

  std::vector<bool> visible;
  visible.reserve(main.fonts->fonts.size());
  for (const FontRow& row : main.fonts->fonts) {
    visible.push_back(in_category(row.category) && (!key || row.contains_key(*key)) &&
                      (!installed || !installed->contains(row.family)));
  }
  main.fonts->set_visibility(visible);
}

void App::clear_search() {
  // An emptied entry says "search-changed" at once, and the filter follows
  // from that as from any edit.
  gtk_entry_set_text(main.search.as<GtkEntry>(), "");
}

void App::sort(Sorting sorting) {
  const BusyCursor busy(window.as<GtkWidget>());
  Result<FontsList> fetched = obtain(sorting, service);
  if (!fetched) {
    report("failed to get font archive: " + short_form(fetched.error()));
    // The box already shows the order asked for; the list does not.
    set_sort_box(main, shown_order);
    return;
  }
  shown_order = sorting;
  // The title and the buttons name the current family, so the index follows
  // that family to its new row: Install and Uninstall must never act on
  // another family that merely took its place.
  const FontRow* row = main.fonts->at(current);
  const std::optional<std::string> family =
      row ? std::optional<std::string>(row->family) : std::nullopt;

  fonts_archive = std::move(fetched).value();
  main.fonts->update(fonts_archive.items);
  if (family) {
    current = index_of(main.fonts->fonts, *family);
    if (!main.fonts->at(current)) set_buttons(header, false, false);
  }
  filter_categories();
}

void App::select_row(std::uint64_t index) {
  current = index;
  const FontRow* row = main.fonts->at(index);
  if (!row) return;
  gtk_header_bar_set_title(header.container.get(), displayable(row->family).c_str());
  set_accessible_name(main.view.as<GtkWidget>(),
                      ("Preview of " + displayable(row->family)).c_str());
  update_preview();

  const Result<std::string> dir = font_cache();
  if (!dir) {
    report("unable to get font cache: " + short_form(dir.error()));
    set_buttons(header, false, false);
    return;
  }
  const bool installed = family_installed(fonts_archive, row->family, *dir);
  set_buttons(header, !installed, installed);
}

void App::update_preview() {
  preview_redrawn = false;
  draw_preview(*this);
}

void App::preview_ended() {
  // Once only: a page that ends its process each time it is drawn would
  // otherwise be drawn for ever.
  if (preview_redrawn) {
    report("the preview's web process ended again: the preview is drawn at the next change");
    return;
  }
  preview_redrawn = true;
  report("the preview's web process ended: drawing the preview again");
  draw_preview(*this);
}

void App::install() {
  const BusyCursor busy(window.as<GtkWidget>());
  const FontRow* row = main.fonts->at(current);
  if (!row) return;
  // The progress lines are shown nowhere.
  std::string progress;
  if (const Result<void> done = fonts_archive.download(progress, row->family, service.http);
      !done) {
    report("unable to install font: " + short_form(done.error()));
    return;
  }
  set_buttons(header, false, true);
  hold_presses(*clicks, header.uninstall.as<GtkWidget>());
  // With installed families hidden, the row goes at once. Otherwise it stays
  // as the category and search left it: showing it could bring back a row
  // that they hide.
  if (!is_active(header.show_installed))
    gtk_widget_set_visible(row->container.as<GtkWidget>(), FALSE);
  sender.send(event::RefreshFontCache{});
  report(printable(row->family) + " installed");
}

void App::uninstall() {
  const BusyCursor busy(window.as<GtkWidget>());
  const FontRow* row = main.fonts->at(current);
  if (!row) return;
  const Font* font = fonts_archive.get_family(row->family);
  const std::size_t before = files_on_disk(font, font_dir);
  std::string progress;
  if (const Result<void> done = fonts_archive.remove(progress, row->family); !done) {
    report("unable to remove font: " + short_form(done.error()));
    return;
  }
  report_failed_removals(progress);
  // Removal goes on past a file it cannot delete, so what it did is read
  // from the disk.
  const std::size_t after = files_on_disk(font, font_dir);
  // Installed as select_row judges it: every file there.
  const bool installed = font && after == font->files.size();
  set_buttons(header, !installed, installed);
  if (!installed) hold_presses(*clicks, header.install.as<GtkWidget>());
  if (after == 0 || after < before) sender.send(event::RefreshFontCache{});
  if (after == 0) report(printable(row->family) + " uninstalled");
}

}  // namespace glyphmark
