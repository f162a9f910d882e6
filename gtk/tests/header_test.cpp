/*
 * Checks the widgets that Header::create() builds and the way set_buttons moves the focus between
 * them, by asking live GTK objects rather than comparing pictures. The fixture gives a test its
 * own header once GTK is up, and small helpers find the menu button, read style classes and read
 * positions. Tests of layout and focus put the bar in a real window, while the others query the
 * widgets unshown. The icon test stays off the fixture, since it has to swap GTK's global icon
 * theme before a header exists.
 */
#include "ui/widgets/header.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gtk_test.hpp"
#include "temp_home.hpp"
#include "widget_tree.hpp"

namespace glyphmark {
namespace {

using testing::child_property;
using testing::children_of;
using testing::type_of;

// Finds the button by type among the container's direct children and returns the first match, or
// nullptr when there is none. A second menu button placed ahead of it would be returned instead.
GtkWidget* settings_menu_of(const Header& header) {
  for (GtkWidget* child : children_of(header.container.as<GtkWidget>()))
    if (GTK_IS_MENU_BUTTON(child)) return child;
  return nullptr;
}

class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK must be initialised before any widget is made. A fatal failure here leaves SetUp before
    // create() runs, and GoogleTest then skips the test body.
    ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk());
    header = Header::create();
  }

  GtkWidget* bar() const { return header.container.as<GtkWidget>(); }

  GtkWidget* settings_menu() const { return settings_menu_of(header); }

  Header header;
};

bool has_class(GtkWidget* widget, const char* style_class) {
  return gtk_style_context_has_class(gtk_widget_get_style_context(widget), style_class);
}

TEST_F(HeaderTest, BarHasTitleCloseButtonAndStyledActionButtons) {
  EXPECT_STREQ(gtk_header_bar_get_title(header.container.get()), "Glyphmark");
  EXPECT_TRUE(gtk_header_bar_get_show_close_button(header.container.get()));
  // A null subtitle means none was set; an empty string would fail here.
  EXPECT_EQ(gtk_header_bar_get_subtitle(header.container.get()), nullptr);

  GtkWidget* install = header.install.as<GtkWidget>();
  GtkWidget* uninstall = header.uninstall.as<GtkWidget>();
  EXPECT_STREQ(gtk_button_get_label(header.install.get()), "Install");
  EXPECT_STREQ(gtk_button_get_label(header.uninstall.get()), "Uninstall");
  EXPECT_TRUE(has_class(install, "suggested-action"));
  EXPECT_FALSE(has_class(install, "destructive-action"));
  EXPECT_TRUE(has_class(uninstall, "destructive-action"));
  EXPECT_FALSE(has_class(uninstall, "suggested-action"));
}

TEST_F(HeaderTest, MenuAndSizeArePackedAtStartAndButtonsAtEnd) {
  struct Packed {
    GtkWidget* widget;
    GtkPackType pack_type;
  };
  // Listed in the order children_of is expected to give. Among widgets packed at the end, the one
  // packed first lies outermost, so Install before Uninstall is what puts Install at the edge.
  const Packed expected[] = {
      {settings_menu(), GTK_PACK_START},
      {header.font_size.as<GtkWidget>(), GTK_PACK_START},
      {header.install.as<GtkWidget>(), GTK_PACK_END},
      {header.uninstall.as<GtkWidget>(), GTK_PACK_END},
  };
  auto children = children_of(bar());
  // Must be fatal: the loop indexes expected by the children's count, and a surplus child would
  // read past the array.
  ASSERT_EQ(children.size(), std::size(expected));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(type_of(children[i]));
    EXPECT_EQ(children[i], expected[i].widget);
    // The pack type is a child property, kept by the container for its child, so the lookup needs
    // both the bar and the child.
    EXPECT_EQ(child_property<GtkPackType>(bar(), children[i], "pack-type"), expected[i].pack_type);
  }
}

// The x is relative to the window the widget is drawn in, so it can be compared between siblings
// in one bar. It means nothing until GTK has allocated the widget.
int x_of(GtkWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  return allocation.x;
}

TEST_F(HeaderTest, LeftToRightLayoutPutsInstallOutermost) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // In a right-to-left locale GTK mirrors the bar, which would reverse the comparisons below.
  gtk_widget_set_direction(bar(), GTK_TEXT_DIR_LTR);
  gtk_window_set_titlebar(GTK_WINDOW(window), bar());
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 200);
  gtk_widget_show_all(window);
  int menu = 0, size = 0, uninstall = 0, install = 0;
  // Allocation happens while the main loop runs, after show_all has returned. A positive x for
  // Install, the outermost button on the right, tells that it has happened, and all four positions
  // are read again on each try so that they come from one layout.
  auto laid_out = [&] {
    menu = x_of(settings_menu());
    size = x_of(header.font_size.as<GtkWidget>());
    uninstall = x_of(header.uninstall.as<GtkWidget>());
    install = x_of(header.install.as<GtkWidget>());
    return install > 0;
  };
  ASSERT_TRUE(testing::run_until(laid_out));
  EXPECT_LT(menu, size);
  EXPECT_LT(size, uninstall);
  EXPECT_LT(uninstall, install);
  gtk_widget_destroy(window);
}

TEST_F(HeaderTest, SettingsMenuIsAPopoverWithThemedIcon) {
  GtkMenuButton* menu = GTK_MENU_BUTTON(settings_menu());
  // The cast above lets a null pointer through, so a missing button is caught here.
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(gtk_menu_button_get_use_popover(menu));
  EXPECT_TRUE(GTK_IS_POPOVER_MENU(gtk_menu_button_get_popover(menu)));

  GtkWidget* image = gtk_button_get_image(GTK_BUTTON(menu));
  ASSERT_TRUE(GTK_IS_IMAGE(image));
  // The string belongs to the image and must not be freed.
  const gchar* icon_name = nullptr;
  gtk_image_get_icon_name(GTK_IMAGE(image), &icon_name, nullptr);
  EXPECT_STREQ(icon_name, "preferences-system");
}

TEST_F(HeaderTest, TheButtonShownInPlaceOfTheFocusedOneTakesTheFocus) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_titlebar(GTK_WINDOW(window), bar());
  gtk_widget_show_all(window);
  GtkWidget* install = header.install.as<GtkWidget>();
  GtkWidget* uninstall = header.uninstall.as<GtkWidget>();
  GtkWidget* size = header.font_size.as<GtkWidget>();
  // The two flags are the arguments of the second set_buttons call. In the first row the focus is
  // on Install, the call passes false and true, and Uninstall must end up focused; in the last row
  // the focus is on neither button and must stay on the size.
  const struct {
    const char* change;
    GtkWidget* focused;
    bool install, uninstall;
    GtkWidget* then_focused;
  } cases[] = {
      {"install done", install, false, true, uninstall},
      {"uninstall done", uninstall, true, false, install},
      {"another family chosen", install, true, false, install},
      {"the focus elsewhere", size, false, true, size},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Undoes the previous case and makes both buttons available, so that whichever one the case
    // names can take the focus.
    set_buttons(header, true, true);
    gtk_widget_grab_focus(c.focused);
    // Without this premise the check below could pass for a button that already had the focus.
    ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), c.focused);
    set_buttons(header, c.install, c.uninstall);
    // No main loop runs in between, so the focus must have moved by the time set_buttons returns.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), c.then_focused);
  }
  gtk_widget_destroy(window);
}

// An icon theme of the test's own, chosen in GTK's settings while it lives,
// in which "preferences-system" has a scalable symbolic form and, if asked
// for, full-colour pictures of 24 and 48 pixels (as in Debian 12's Adwaita).
// GTK looks in Adwaita after any theme, so the search path holds this theme
// alone (and the empty hicolor that GTK asks for).
class OwnIconTheme {
 public:
  // Writes the whole theme to disk first, then saves GTK's search path and theme name, and only
  // then replaces them, so GTK is not pointed at a half-written theme.
  explicit OwnIconTheme(bool full_colour) {
    const std::string theme = dir_ + "/" + NAME;
    // Collects the comma-separated Directories value; with full colour it ends as
    // 24x24/categories,48x48/categories,scalable/categories.
    std::string directories;
    if (full_colour) {
      for (const int size : {24, 48}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size) + "/categories";
        add_dir(theme, dir, "Size=" + std::to_string(size) + "\nType=Fixed\n", directories);
        Ref<GdkPixbuf> picture = take_ref(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
        // A new pixbuf's memory is not initialised. The colour is RGBA, here fully opaque.
        gdk_pixbuf_fill(picture.get(), 0x3366ccff);
        const std::string file = theme + "/" + dir + "/preferences-system.png";
        // The first nullptr declines the error; the second ends the variadic list of options.
        EXPECT_TRUE(gdk_pixbuf_save(picture.get(), file.c_str(), "png", nullptr, nullptr));
      }
    }
    add_dir(theme, "scalable/categories", "Size=16\nMinSize=8\nMaxSize=512\nType=Scalable\n",
            directories);
    testing::write_file(theme + "/scalable/categories/preferences-system-symbolic.svg",
                        "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                        "<rect x='2' y='2' width='12' height='12' fill='#bebebe'/></svg>\n");
    // Written after the add_dir calls because they fill both directories and sections_. GTK
    // searches just the directories that the index lists.
    testing::write_file(theme + "/index.theme",
                        "[Icon Theme]\nName=" + std::string(NAME) +
                            "\nInherits=hicolor\nDirectories=" + directories + "\n" + sections_);
    EXPECT_EQ(g_mkdir_with_parents((dir_ + "/hicolor").c_str(), 0700), 0);
    testing::write_file(
        dir_ + "/hicolor/index.theme",
        "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\n");
    GtkIconTheme* icons = gtk_icon_theme_get_default();
    // Returns a newly allocated array, which the destructor passes back to GTK and then frees.
    gtk_icon_theme_get_search_path(icons, &search_path_, &search_dirs_);
    const gchar* own[] = {dir_.c_str()};
    gtk_icon_theme_set_search_path(icons, own, 1);
    g_object_get(gtk_settings_get_default(), "gtk-icon-theme-name", &before_, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", NAME, nullptr);
  }
  // Restores the name and the search path before deleting the directory, so GTK is not left with a
  // theme whose files are gone. Both setters copy their strings, which is why the saved ones can
  // be freed right after.
  ~OwnIconTheme() {
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", before_, nullptr);
    g_free(before_);
    gtk_icon_theme_set_search_path(gtk_icon_theme_get_default(),
                                   const_cast<const gchar**>(search_path_), search_dirs_);
    g_strfreev(search_path_);
    testing::remove_tree(dir_);
  }
  // A copy would free the same strings and remove the same directory a second time.
  OwnIconTheme(const OwnIconTheme&) = delete;
  OwnIconTheme& operator=(const OwnIconTheme&) = delete;

 private:
  // Serves as both the theme's directory name and the value of the setting, because GTK finds a
  // theme by its directory name.
  static constexpr const char* NAME = "glyphmark-test-icons";

  // Creates the directory and records it twice: in the caller's list and as a section of the
  // index. For 24x24/categories the section holds Size=24 and Type=Fixed.
  void add_dir(const std::string& theme, const std::string& dir, const std::string& keys,
               std::string& directories) {
    EXPECT_EQ(g_mkdir_with_parents((theme + "/" + dir).c_str(), 0700), 0);
    directories += (directories.empty() ? "" : ",") + dir;
    sections_ += "\n[" + dir + "]\n" + keys;
  }

  std::string dir_ = testing::make_temp_dir();
  std::string sections_;
  gchar* before_ = nullptr;
  gchar** search_path_ = nullptr;
  gint search_dirs_ = 0;
};

// How wide and high the settings button's image is drawn.
int settings_image_size(GtkWidget* menu) {
  GtkWidget* image = gtk_button_get_image(GTK_BUTTON(menu));
  GtkRequisition natural{};
  gtk_widget_get_preferred_size(image, nullptr, &natural);
  // Takes the smaller side, so a lower bound on the result holds for width and height alike.
  return std::min(natural.width, natural.height);
}

// A plain TEST, because HeaderTest's SetUp would build a header before the theme is chosen.
TEST(SettingsIconTest, IsDrawnAtButtonSizeWhereTheThemeHasOnlyTheSymbolicForm) {
  ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk());
  // The size is a matcher so that one table can hold a lower bound and an exact value; a bare 24
  // means equal to 24.
  const struct {
    const char* theme;
    bool full_colour;
    ::testing::Matcher<int> size;
  } cases[] = {
      {"symbolic only", false, ::testing::Ge(16)},
      // As before: the smallest picture the theme has, unscaled.
      {"full colour and symbolic", true, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    const OwnIconTheme theme(c.full_colour);
    // Declared after the theme, so the header is built under it and destroyed before the old theme
    // returns.
    Header header = Header::create();
    GtkWidget* menu = settings_menu_of(header);
    ASSERT_NE(menu, nullptr);
    EXPECT_THAT(settings_image_size(menu), c.size);
  }
}

TEST_F(HeaderTest, SettingsMenuListsBothSwitchesUnderTheirHeadings) {
  GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(settings_menu()));
  // A popover menu keeps its contents as the main page of a stack of its own.
  GtkWidget* stack = gtk_bin_get_child(GTK_BIN(popover));
  ASSERT_TRUE(GTK_IS_STACK(stack));
  auto pages = children_of(stack);
  ASSERT_EQ(pages.size(), 1u);
  GtkWidget* box = pages[0];
  ASSERT_TRUE(GTK_IS_BOX(box));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(box)), GTK_ORIENTATION_VERTICAL);
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(box)), 5);
  EXPECT_EQ(testing::margins_of(box), (testing::Margins{5, 5, 5, 5}));

  // The text is a std::string so that EXPECT_EQ compares characters with GTK's C strings, not
  // pointers.
  struct Item {
    const char* type;
    std::string text;  // label text, or button label
    bool active;       // check buttons only
  };
  const Item expected[] = {
      {"GtkLabel", "Show", false},
      {"GtkCheckButton", "Installed", true},
      {"GtkSeparator", "", false},
      {"GtkLabel", "Preview", false},
      {"GtkCheckButton", "Dark Preview", false},
  };
  auto children = children_of(box);
  ASSERT_EQ(children.size(), std::size(expected));
  for (size_t i = 0; i < children.size(); ++i) {
    GtkWidget* child = children[i];
    SCOPED_TRACE(expected[i].text.empty() ? expected[i].type : expected[i].text);
    EXPECT_EQ(type_of(child), expected[i].type);
    // Reads the child's own visible flag, which can be set while the popover is closed.
    EXPECT_TRUE(gtk_widget_get_visible(child));
    if (GTK_IS_LABEL(child)) {
      EXPECT_EQ(gtk_label_get_text(GTK_LABEL(child)), expected[i].text);
    }
    if (GTK_IS_CHECK_BUTTON(child)) {
      EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(child)), expected[i].text);
      EXPECT_EQ(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(child)), expected[i].active);
    }
    if (GTK_IS_SEPARATOR(child)) {
      EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(child)), GTK_ORIENTATION_HORIZONTAL);
    }
  }
  // Ties the header's fields to the very widgets in the menu, not merely to ones with the same
  // label.
  EXPECT_EQ(children[1], header.show_installed.as<GtkWidget>());
  EXPECT_EQ(children[4], header.dark_preview.as<GtkWidget>());
  // A screen reader hears no heading with the button: its description says
  // what it does.
  EXPECT_STREQ(atk_object_get_description(gtk_widget_get_accessible(children[1])),
               "Show installed families");
}

TEST_F(HeaderTest, SizeStartsAtOneAndAHalfAndStepsByAQuarter) {
  GtkSpinButton* size = header.font_size.get();
  EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(size), 1.5);
  EXPECT_EQ(gtk_spin_button_get_digits(size), 2u);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(size)), "1.50");
  // g_object_get writes through this pointer unchecked, so the variable must have the property's
  // type, a gdouble.
  gdouble climb_rate = 0;
  g_object_get(size, "climb-rate", &climb_rate, nullptr);
  EXPECT_DOUBLE_EQ(climb_rate, 0.1);

  // An increment of 0 leaves the adjustment's own step in force: 1.5 plus 0.25 gives 1.75.
  gtk_spin_button_spin(size, GTK_SPIN_STEP_FORWARD, 0);
  EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(size), 1.75);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(size)), "1.75");
}

TEST_F(HeaderTest, SizeIsClampedToOneThroughFifty) {
  struct Case {
    const char* typed;
    double value;
  };
  // Covers a value beyond each limit, both limits themselves and one value inside that must pass
  // unchanged.
  const Case cases[] = {{"0.5", 1.0}, {"99", 50.0}, {"1", 1.0}, {"50", 50.0}, {"7.25", 7.25}};
  GtkSpinButton* size = header.font_size.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Parses with a decimal point whatever the locale.
    gtk_spin_button_set_value(size, g_ascii_strtod(c.typed, nullptr));
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(size), c.value) << "set";

    // Moves the value away from the result of the first half; otherwise typed text that was
    // ignored would still pass.
    gtk_spin_button_set_value(size, 3.0);
    gtk_entry_set_text(GTK_ENTRY(size), c.typed);
    // Setting the entry's text does not change the value by itself; the update parses it and
    // applies the range, so 99 becomes 50.
    gtk_spin_button_update(size);
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(size), c.value) << "typed";
  }
}

}  // namespace
}  // namespace glyphmark
