#include "ui/app.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <string>
#include <utility>
#include <vector>

namespace glyphmark {

namespace {

// Closing the window ends the program; GTK then destroys the window.
gboolean quit_on_delete(GtkWidget*, GdkEvent*, gpointer) noexcept {
  if (gtk_main_level() > 0) gtk_main_quit();
  return FALSE;
}

// GTK copies a header bar's title to the window it is the title bar of; the
// bar names the selected family, the window (in a task list, a window
// switcher) stays the program.
void keep_own_title(GtkWindow* window, GtkHeaderBar* bar) {
  g_signal_handlers_disconnect_matched(
      bar, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL | G_SIGNAL_MATCH_DATA),
      g_signal_lookup("notify", G_TYPE_OBJECT), g_quark_from_static_string("title"), nullptr,
      nullptr, window);
}

// A Wayland compositor finds the window's desktop entry, and with it the
// icon and the name, under the app id. GTK takes the program name for it,
// which also names WebKit's folders and the X11 class, so only the app id
// changes. GTK makes the Wayland toplevel when the window maps, with the
// program name, and the id given must follow it.
constexpr const char* DESKTOP_ENTRY_ID = "io.github.glyphmark.Glyphmark";

void set_app_id(GtkWidget* window, gpointer) noexcept {
#ifdef GDK_WINDOWING_WAYLAND
  GdkWindow* surface = gtk_widget_get_window(window);
  if (GDK_IS_WAYLAND_WINDOW(surface))
    gdk_wayland_window_set_application_id(surface, DESKTOP_ENTRY_ID);
#else
  (void)window;
#endif
}

}  // namespace

App App::create(FontsList fonts_archive, std::string font_dir, Sender<Event> sender,
                Service service, std::string css_base) {
  std::vector<std::string> categories = fonts_archive.get_categories();
  Header header = Header::create();
  Main main = Main::create(fonts_archive.items, categories);

  auto window = sink_ref(as<GtkWindow>(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_titlebar(window.get(), header.container.as<GtkWidget>());
  keep_own_title(window.get(), header.container.get());
  gtk_window_set_title(window.get(), "Glyphmark");
  gtk_window_set_default_icon_name("quillery");
  gtk_window_set_default_size(window.get(), 800, 600);
  gtk_container_add(window.as<GtkContainer>(), main.container.as<GtkWidget>());
  g_signal_connect(window.get(), "delete-event", G_CALLBACK(quit_on_delete), nullptr);
  g_signal_connect_after(window.get(), "map", G_CALLBACK(set_app_id), nullptr);

  return App{std::move(window),
             std::move(header),
             std::move(main),
             std::move(fonts_archive),
             0,
             std::move(font_dir),
             std::move(sender),
             Sorting::Trending,
             std::move(service),
             std::move(css_base)};
}

}  // namespace glyphmark
