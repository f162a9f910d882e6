// The font list draws only the rows in view and recolours a selected row's
// label without laying the list out: what a person sees must be what GTK's
// own list box of the same rows shows. Both lists, in turn, in a window of
// the same size on an X server of the test's own, take the same real clicks
// and keys; after each step the window's pixels must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "catalogue_doc.hpp"
#include "gtk_test.hpp"
#include "ui/widgets/fontlist.hpp"
#include "ui/widgets/tab_stop.hpp"
#include "x_display.hpp"
// Xlib's macros (None, Status) would break the names above.
// clang-format off
#include <gdk/gdkx.h>
// clang-format on

namespace glyphmark {
namespace {

constexpr std::size_t FAMILIES = 1951;
constexpr int WIDTH = 320;
constexpr int HEIGHT = 480;

std::vector<Font> families() {
  std::vector<Font> items;
  for (const testing::CatalogueFamily& family : testing::realistic_families(FAMILIES, ""))
    items.push_back(testing::font_of(family));
  return items;
}

// GTK's own widgets for the same rows: a list box of rows that each hold a
// label of the family in bold, scrolled as the font list is, with the same
// way in by the keyboard.
GtkWidget* stock_list(const std::vector<Font>& items, GtkListBox** list) {
  *list = GTK_LIST_BOX(gtk_list_box_new());
  for (const Font& font : items) {
    GtkWidget* label = gtk_label_new(nullptr);
    gchar* escaped = g_markup_escape_text(font.family.c_str(), -1);
    gtk_label_set_markup(GTK_LABEL(label), (std::string("<b>") + escaped + "</b>").c_str());
    g_free(escaped);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_set_margin_top(label, 3);
    gtk_widget_set_margin_start(label, 6);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_container_add(GTK_CONTAINER(row), label);
    gtk_list_box_insert(*list, row, -1);
  }
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  g_object_set(scrolled, "hscrollbar-policy", GTK_POLICY_NEVER, nullptr);
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scrolled), 200);
  gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(*list));
  make_one_tab_stop(GTK_SCROLLED_WINDOW(scrolled), *list);
  return scrolled;
}

// What a person does to the list, in this order.
enum class Step { Click, Down, PageDown };
constexpr Step STEPS[] = {Step::Click, Step::Down, Step::PageDown};

void count_paint(GdkFrameClock*, gpointer paints) noexcept {
  ++*static_cast<int*>(paints);
}

struct Painted {
  int paints = 0;
  int at_selection = -1;  // the paints counted when a row was last selected
};

void note_selection(GtkListBox*, GtkListBoxRow*, gpointer painted) noexcept {
  auto* seen = static_cast<Painted*>(painted);
  seen->at_selection = seen->paints;
}

std::size_t differing_pixels(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  return differing;
}

class FamilyListLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk());
    if (!display_) open_display();
    ASSERT_NE(display_, nullptr);
  }
  // One server for the suite, and its display open until the process ends:
  // GTK 3 closing a display of its own leaves the last frame's surface
  // behind, which LeakSanitizer reports, and warns of a signal it cannot
  // disconnect.

  static void open_display() {
    x_ = std::make_unique<testing::OwnDisplay>();
    display_ = gdk_display_open(x_->name().c_str());
    if (!display_) return;
    GdkScreen* screen = gdk_display_get_default_screen(display_);
    // Both lists take their colours at once and scroll without easing, so
    // that a step's last frame is the first frame after it.
    g_object_set(gtk_settings_get_for_screen(screen), "gtk-enable-animations", FALSE, nullptr);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, "row { transition: none; }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  static void send(Step step) {
    switch (step) {
      case Step::Click:
        x_->move_pointer(WIDTH / 2, HEIGHT * 2 / 5);
        x_->click();
        break;
      case Step::Down:
        x_->key("Down");
        break;
      case Step::PageDown:
        x_->key("Page_Down");
        break;
    }
  }

  // A click into the list, Down, Page Down: the window's pixels after each.
  std::vector<std::string> shots_of(GtkWidget* scrolled, GtkListBox* list) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_screen(GTK_WINDOW(window), gdk_display_get_default_screen(display_));
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), WIDTH, HEIGHT);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    Painted painted;
    g_signal_connect(list, "row-selected", G_CALLBACK(note_selection), &painted);
    gtk_widget_show_all(window);
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(count_paint),
                     &painted.paints);
    EXPECT_TRUE(testing::run_until([&] { return painted.paints > 0; }));
    x_->focus(gdk_x11_window_get_xid(gtk_widget_get_window(window)));

    std::vector<std::string> shots;
    for (const Step step : STEPS) {
      const GtkListBoxRow* before = gtk_list_box_get_selected_row(list);
      send(step);
      EXPECT_TRUE(testing::run_until([&] {
        return gtk_list_box_get_selected_row(list) != before &&
               painted.paints > painted.at_selection;
      }));
      // Whatever the step left to do is done before the window is read.
      testing::run_until([] { return !g_main_context_pending(nullptr); });
      shots.push_back(pixels_of(window));
    }
    gtk_widget_destroy(window);
    return shots;
  }

  static std::string pixels_of(GtkWidget* window) {
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gtk_widget_get_window(window), 0, 0, WIDTH, HEIGHT);
    if (!shot) return {};
    std::string pixels(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(shot)),
                       gdk_pixbuf_get_byte_length(shot));
    g_object_unref(shot);
    return pixels;
  }

  // The same steps in GTK's own list and in the font list, with `css` on
  // the screen meanwhile, give the same pixels.
  void expect_same_look(const char* css) {
    GdkScreen* screen = gdk_display_get_default_screen(display_);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_USER);
    GtkListBox* stock = nullptr;
    GtkWidget* stock_scrolled = stock_list(items_, &stock);
    const std::vector<std::string> expected = shots_of(stock_scrolled, stock);
    auto fonts = FontList::create(items_);
    const std::vector<std::string> shown =
        shots_of(fonts->container.as<GtkWidget>(), fonts->list.get());
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider));
    g_object_unref(provider);

    ASSERT_EQ(shown.size(), expected.size());
    const char* steps[] = {"click", "Down", "Page Down"};
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(steps[i]);
      EXPECT_FALSE(expected[i].empty());
      EXPECT_EQ(differing_pixels(shown[i], expected[i]), 0u);
    }
    // The steps moved the selection down the list and then a page further.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[1], expected[2]);
  }

  const std::vector<Font> items_ = families();
  static inline std::unique_ptr<testing::OwnDisplay> x_;
  static inline GdkDisplay* display_ = nullptr;
};

TEST_F(FamilyListLookTest, ClickDownAndPageDownLookAsInGtksOwnList) {
  expect_same_look("");
}

// A theme that gives a selected or focused row's label another size or
// opacity is followed as GTK follows it: the label is measured again.
TEST_F(FamilyListLookTest, ALabelThatChangesSizeWithItsRowIsMeasuredAgain) {
  for (const char* css :
       {"row:selected label { font-size: 20px; }", "row:selected label { font-style: italic; }",
        "row:focus label { padding: 6px; }", "row:selected label { border: 3px solid red; }",
        "row:selected label { margin-left: 12px; }", "row:selected label { min-height: 40px; }",
        "row:selected label { opacity: 0.4; }"}) {
    SCOPED_TRACE(css);
    expect_same_look(css);
  }
}

}  // namespace
}  // namespace glyphmark
