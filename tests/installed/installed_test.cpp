// The program as a person gets it: installed into a prefix, started through
// its launcher entry, with its window icon found in the icon theme there.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/freeable_ptr.hpp"
#include "catalogue_doc.hpp"
#include "gtk_test.hpp"
#include "notification_stub.hpp"
#include "private_bus.hpp"
#include "program.hpp"
#include "servers.hpp"
#include "store/dirs.hpp"
#include "temp_home.hpp"
#include "x_display.hpp"

// Last: Xlib's macros (None, Status, Bool) clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace glyphmark {
namespace {

constexpr const char* API_KEY = "AIzaSyTestKeyTestKeyTestKeyTestKey12345";
constexpr const char* APP_ID = "io.github.glyphmark.Glyphmark";

std::string prefix() {
  const char* value = std::getenv("GLYPHMARK_INSTALLED_PREFIX");
  return value ? value : "";
}

// One icon of a _NET_WM_ICON property: its size and the pixel in the middle
// of its left edge's inner part, where the icon shows its tile.
struct WindowIcon {
  unsigned long width = 0, height = 0;
  unsigned long tile_pixel = 0;  // ARGB
};

// The largest icon the window offers its window manager; none: width 0.
WindowIcon largest_window_icon(const std::string& display_name, testing::WindowId window) {
  FreeablePtr<Display, XCloseDisplay> display(XOpenDisplay(display_name.c_str()));
  if (!display) return {};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* raw = nullptr;
  const Atom icon = XInternAtom(display.get(), "_NET_WM_ICON", False);
  if (XGetWindowProperty(display.get(), window, icon, 0, 1 << 24, False, XA_CARDINAL, &type,
                         &format, &count, &left, &raw) != Success ||
      !raw)
    return {};
  FreeablePtr<void, XFree> owned(raw);
  // Format 32 comes as longs: width, height, then width × height pixels.
  const auto* values = reinterpret_cast<const unsigned long*>(raw);
  WindowIcon largest;
  for (unsigned long at = 0; at + 2 <= count;) {
    const unsigned long width = values[at], height = values[at + 1];
    if (width == 0 || at + 2 + width * height > count) break;
    if (width > largest.width) {
      largest = {width, height, values[at + 2 + (height / 2) * width + width * 3 / 20]};
    }
    at += 2 + width * height;
  }
  return largest;
}

class InstalledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(prefix().empty()) << "GLYPHMARK_INSTALLED_PREFIX names no installed prefix";
  }
  std::string share() const { return prefix() + "/share"; }

  // The command line of the installed launcher entry, split as a desktop
  // splits it: the launcher, then the program.
  std::vector<std::string> entry_command() {
    const std::string entry = share() + "/applications/" + APP_ID + ".desktop";
    Ref<GDesktopAppInfo> launcher = take_ref(g_desktop_app_info_new_from_filename(entry.c_str()));
    EXPECT_TRUE(launcher) << entry << " is not a launcher entry";
    if (!launcher) return {};
    GAppInfo* app = G_APP_INFO(launcher.get());
    GCharPtr icon(g_icon_to_string(g_app_info_get_icon(app)));
    EXPECT_STREQ(icon.get(), "quillery");
    gchar** words = nullptr;
    EXPECT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(app), nullptr, &words, nullptr));
    FreeablePtr<gchar*, g_strfreev> owned(words);
    return words ? std::vector<std::string>(words, words + g_strv_length(words))
                 : std::vector<std::string>{};
  }
};

TEST_F(InstalledTest, TheLauncherEntryStartsTheProgramAndItsWindowShowsTheIcon) {
  const std::vector<std::string> command = entry_command();
  ASSERT_EQ(command, (std::vector<std::string>{prefix() + "/libexec/glyphmark/glyphmark-launcher",
                                               prefix() + "/bin/glyphmark"}));

  testing::TempHome home;  // no icons of a user's own in the way
  // The key where a person puts it: the launcher would have it in its
  // environment otherwise, and so would the program it starts.
  ASSERT_TRUE(recursively_create(home.path() + "/.config/glyphmark").ok());
  testing::write_file(home.path() + "/.config/glyphmark/settings.ini",
                      "[Google Fonts]\napi-key=" + std::string(API_KEY) + "\n");
  testing::OwnDisplay display;
  std::unique_ptr<testing::TestServer> server = testing::TestServer::https();
  server->serve("/webfonts/v1/webfonts",
                testing::small_catalogue_json({testing::catalogue_family(
                    "Abel", "sans-serif", {{"regular", "http://127.0.0.1:9/abel.ttf"}})}),
                200, "application/json");
  testing::Program program(command[0], {command[1]},
                           {{"GLYPHMARK_API_URL", server->base_url()},
                            {"GLYPHMARK_API_KEY", std::nullopt},
                            {"CURL_CA_BUNDLE", server->ca_file()},
                            {"HOME", home.path()},
                            {"XDG_CONFIG_HOME", std::nullopt},
                            {"XDG_DATA_HOME", std::nullopt},
                            {"XDG_DATA_DIRS", share() + ":/usr/share"},
                            {"DISPLAY", display.name()},
                            {"WAYLAND_DISPLAY", std::nullopt}});
  const testing::WindowId window =
      display.wait_for_window("Glyphmark", [&] { return program.running(); });
  ASSERT_NE(window, 0u) << program.wait().err;

  const WindowIcon icon_shown = largest_window_icon(display.name(), window);
  EXPECT_GE(icon_shown.width, 48u) << "the window has no icon";
  EXPECT_EQ(icon_shown.width, icon_shown.height);
  // Our tile is deep blue; a stand-in icon would not be.
  const unsigned long red = (icon_shown.tile_pixel >> 16) & 0xff;
  const unsigned long blue = icon_shown.tile_pixel & 0xff;
  EXPECT_GT(blue, red + 40) << std::hex << icon_shown.tile_pixel;

  display.request_close(window);
  testing::Ended ended = program.wait();
  EXPECT_TRUE(ended.exited) << ended.err;
  EXPECT_EQ(ended.status, 0) << ended.err;
}

// A person who starts it from the desktop without a key sees why nothing opens.
TEST_F(InstalledTest, TheLauncherEntryShowsANotificationForAStartWithoutAKey) {
  const std::vector<std::string> command = entry_command();
  ASSERT_EQ(command.size(), 2u);
  testing::TempHome home;
  testing::PrivateBus bus;
  testing::NotificationStub notifications(bus.address());
  const testing::Ended ended = testing::Program(command[0], {command[1]},
                                                {{"GLYPHMARK_API_KEY", std::nullopt},
                                                 {"HOME", home.path()},
                                                 {"XDG_CONFIG_HOME", std::nullopt},
                                                 {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                                 {"NO_AT_BRIDGE", "1"}})
                                   .wait();
  EXPECT_EQ(ended.status, 1);
  const std::vector<testing::Notification> on_screen = notifications.shown();
  ASSERT_EQ(on_screen.size(), 1u) << ended.err;
  const testing::Notification& shown = on_screen.front();
  EXPECT_EQ(shown.summary, "Glyphmark");
  EXPECT_EQ(shown.body.rfind(ended.err, 0), 0u) << shown.body;
  EXPECT_NE(shown.body.find("man glyphmark"), std::string::npos) << shown.body;
}

TEST_F(InstalledTest, TheIconThemeFindsBothIconsInThePrefix) {
  testing::ensure_gtk();
  Ref<GtkIconTheme> theme = take_ref(gtk_icon_theme_new());
  // The prefix's icons and the system's theme index, as a session sees them.
  const std::string icons = share() + "/icons";
  std::vector<const char*> path{icons.c_str(), "/usr/share/icons"};
  gtk_icon_theme_set_search_path(theme.get(), path.data(), static_cast<int>(path.size()));
  for (const auto& [name, size] : {std::pair{"quillery", 48}, std::pair{"quillery-symbolic", 16}}) {
    SCOPED_TRACE(name);
    Ref<GtkIconInfo> info =
        take_ref(gtk_icon_theme_lookup_icon(theme.get(), name, size, GtkIconLookupFlags(0)));
    ASSERT_TRUE(info) << name << " is not in the theme";
    const std::string file = gtk_icon_info_get_filename(info.get());
    EXPECT_EQ(file.rfind(icons + "/hicolor/", 0), 0u) << file;
    GErrorHolder error;
    Ref<GdkPixbuf> pixels = take_ref(gtk_icon_info_load_icon(info.get(), error));
    ASSERT_TRUE(pixels) << file << ": " << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(pixels.get()), size);
  }
}

}  // namespace
}  // namespace glyphmark
