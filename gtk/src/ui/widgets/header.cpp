#include "ui/widgets/header.hpp"

#include "utils.hpp"

namespace glyphmark {

namespace {

// The preview size in em: 1.50 at start, 1.00 to 50.00 in steps of 0.25.
Ref<GtkSpinButton> new_font_size() {
  GtkAdjustment* adjustment = gtk_adjustment_new(1.5, 1.0, 50.0, 0.25, 0.0, 0.0);
  // The spin button sinks the floating adjustment, so it is its only holder.
  Ref<GtkSpinButton> size = sink_ref(as<GtkSpinButton>(gtk_spin_button_new(adjustment, 0.1, 2)));
  set_accessible_name(size.as<GtkWidget>(), "Preview size");
  return size;
}

GtkWidget* new_settings_box(GtkCheckButton* show_installed, GtkCheckButton* dark_preview) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
  GtkBox* packer = as<GtkBox>(box);
  gtk_box_pack_start(packer, gtk_label_new("Show"), FALSE, FALSE, 0);
  gtk_box_pack_start(packer, as<GtkWidget>(show_installed), FALSE, FALSE, 0);
  gtk_box_pack_start(packer, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  gtk_box_pack_start(packer, gtk_label_new("Preview"), FALSE, FALSE, 0);
  gtk_box_pack_start(packer, as<GtkWidget>(dark_preview), FALSE, FALSE, 0);
  set_margins(box, 5, 5, 5, 5);
  return box;
}

constexpr const char* SETTINGS_ICON = "preferences-system";

// The full-colour icon is drawn at its own size. A theme that has dropped it
// (Adwaita 48, on Debian 13) leaves GTK the symbolic form, which with no size
// given comes out as an 8-pixel speck.
GtkIconSize settings_icon_size() {
  return gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), SETTINGS_ICON)
             ? GTK_ICON_SIZE_INVALID
             : GTK_ICON_SIZE_BUTTON;
}

// The popover and its contents belong to the menu button from here on.
GtkWidget* new_settings_menu(GtkWidget* settings_box) {
  GtkWidget* popover = gtk_popover_menu_new();
  gtk_container_add(as<GtkContainer>(popover), settings_box);
  gtk_widget_show_all(settings_box);

  GtkWidget* menu = gtk_menu_button_new();
  GtkWidget* image = gtk_image_new_from_icon_name(SETTINGS_ICON, settings_icon_size());
  gtk_button_set_image(as<GtkButton>(menu), image);
  gtk_menu_button_set_popover(as<GtkMenuButton>(menu), popover);
  gtk_menu_button_set_use_popover(as<GtkMenuButton>(menu), TRUE);
  // GTK names every menu button "Menu".
  set_accessible_name(menu, "Settings");
  return menu;
}

}  // namespace

Header Header::create() {
  Header header;
  header.install = sink_ref(as<GtkButton>(gtk_button_new_with_label("Install")));
  header.uninstall = sink_ref(as<GtkButton>(gtk_button_new_with_label("Uninstall")));
  set_class(header.install.as<GtkWidget>(), "suggested-action");
  set_class(header.uninstall.as<GtkWidget>(), "destructive-action");

  header.font_size = new_font_size();

  header.dark_preview =
      sink_ref(as<GtkCheckButton>(gtk_check_button_new_with_label("Dark Preview")));
  header.show_installed =
      sink_ref(as<GtkCheckButton>(gtk_check_button_new_with_label("Installed")));
  gtk_toggle_button_set_active(header.show_installed.as<GtkToggleButton>(), TRUE);
  // Heard without the "Show" heading above it.
  set_accessible_description(header.show_installed.as<GtkWidget>(), "Show installed families");

  GtkWidget* menu =
      new_settings_menu(new_settings_box(header.show_installed.get(), header.dark_preview.get()));

  header.container = sink_ref(as<GtkHeaderBar>(gtk_header_bar_new()));
  GtkHeaderBar* bar = header.container.get();
  gtk_header_bar_set_show_close_button(bar, TRUE);
  gtk_header_bar_set_title(bar, "Glyphmark");
  gtk_header_bar_pack_start(bar, menu);
  gtk_header_bar_pack_start(bar, header.font_size.as<GtkWidget>());
  gtk_header_bar_pack_end(bar, header.install.as<GtkWidget>());
  gtk_header_bar_pack_end(bar, header.uninstall.as<GtkWidget>());
  return header;
}

void set_buttons(const Header& header, bool install, bool uninstall) {
  GtkWidget* install_button = header.install.as<GtkWidget>();
  GtkWidget* uninstall_button = header.uninstall.as<GtkWidget>();
  // A hidden button drops the focus; a person at the keyboard finds it on
  // the one shown in its place.
  const bool had_focus =
      gtk_widget_is_focus(install_button) || gtk_widget_is_focus(uninstall_button);
  gtk_widget_set_visible(install_button, install);
  gtk_widget_set_visible(uninstall_button, uninstall);
  if (had_focus && (install || uninstall))
    gtk_widget_grab_focus(install ? install_button : uninstall_button);
}

}  // namespace glyphmark
