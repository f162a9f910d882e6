/*
 * Builds the main window's widget tree with Main::create and checks it through GTK's own getters:
 * the order and packing of both columns, the starting state of the choosers, the sample editor and
 * the web view. The fixture makes GTK ready before each test. Tests of layout and entries read the
 * tree straight after creation, while those on sample text and resizing must turn the main loop
 * first, because that work happens only when the loop runs. They wait for a condition to hold and
 * only then compare values.
 */
#include "ui/main_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue.hpp"
#include "gtk_test.hpp"
#include "utils.hpp"
#include "widget_tree.hpp"

namespace glyphmark {
namespace {

using namespace std::string_literals;
using testing::child_property;
using testing::children_of;
using testing::combo_entries;
using testing::type_of;

// Gives two fonts in two different categories, enough to check that the list holds one entry per
// family.
std::vector<Font> some_families() {
  return testing::fonts_list_of({{.family = "Roboto", .category = "sans-serif"},
                                 {.family = "Lobster", .category = "display"}})
      .items;
}

class MainViewTest : public ::testing::Test {
 protected:
  // A fatal assertion inside a helper only returns from that helper. The wrapper turns it into a
  // failure of SetUp itself, and GoogleTest then skips the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk()); }

  // Runs the default main context until everything at idle priority that
  // was ready before this call has run.
  static void run_pending_idles() {
    bool reached = false;
    // GLib dispatches ready sources with the lower priority number first, so this source at
    // G_PRIORITY_LOW (300) waits behind those at G_PRIORITY_DEFAULT_IDLE (200).
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer flag) noexcept -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &reached, nullptr);
    // ASSERT_TRUE needs a function returning void and leaves only this one, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(testing::run_until([&] { return reached; }));
  }
};

// GTK 3 reports a width of 1 for a widget that has not been allocated yet, so a result above 1
// means layout has happened.
int pane_width(GtkWidget* pane) {
  return gtk_widget_get_allocated_width(pane);
}

TEST_F(MainViewTest, PanedHoldsTheLeftAndRightColumns) {
  Main view = Main::create(some_families(), {"sans-serif", "display"});
  GtkPaned* paned = view.container.get();
  GtkWidget* container = GTK_WIDGET(paned);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(paned)), GTK_ORIENTATION_HORIZONTAL);

  GtkWidget* left = gtk_paned_get_child1(paned);
  GtkWidget* right = gtk_paned_get_child2(paned);
  struct Pane {
    const char* name;
    GtkWidget* column;
    bool resize, shrink;
  };
  // The left column neither takes extra width nor goes below its minimum; the right one does both,
  // so it absorbs changes in window width.
  for (const Pane& pane : {Pane{"left", left, false, false}, Pane{"right", right, true, true}}) {
    SCOPED_TRACE(pane.name);
    ASSERT_TRUE(GTK_IS_BOX(pane.column));
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(pane.column)),
              GTK_ORIENTATION_VERTICAL);
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(pane.column)), 0);
    EXPECT_EQ(child_property<gboolean>(container, pane.column, "resize"), pane.resize);
    EXPECT_EQ(child_property<gboolean>(container, pane.column, "shrink"), pane.shrink);
  }

  struct Packed {
    GtkWidget* widget;  // nullptr: a horizontal separator
    bool expand;
  };
  // Entries run in the order children_of returns them. Only the last one in each column expands,
  // so the font list and the web view take the spare height.
  const std::vector<Packed> left_column{{view.categories.as<GtkWidget>(), false},
                                        {view.sort_by.as<GtkWidget>(), false},
                                        {view.search.as<GtkWidget>(), false},
                                        {nullptr, false},
                                        {view.fonts->container.as<GtkWidget>(), true}};
  const std::vector<Packed> right_column{{view.sample_view.as<GtkWidget>(), false},
                                         {nullptr, false},
                                         {view.view.as<GtkWidget>(), true}};

  for (const auto& [column, expected] : {std::pair{left, left_column}, {right, right_column}}) {
    auto children = children_of(column);
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(children.size(), expected.size());
    for (size_t i = 0; i < children.size(); ++i) {
      SCOPED_TRACE(type_of(children[i]));
      if (expected[i].widget) {
        EXPECT_EQ(children[i], expected[i].widget);
      } else {
        ASSERT_TRUE(GTK_IS_SEPARATOR(children[i]));
        EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(children[i])),
                  GTK_ORIENTATION_HORIZONTAL);
      }
      // Packing values belong to the pair of box and child, so they are read through the column.
      // The template type has to suit the property: gboolean for expand and fill, guint for
      // padding.
      EXPECT_EQ(child_property<gboolean>(column, children[i], "expand"), expected[i].expand);
      EXPECT_TRUE(child_property<gboolean>(column, children[i], "fill"));
      EXPECT_EQ(child_property<guint>(column, children[i], "padding"), 0u);
    }
  }
}

TEST_F(MainViewTest, ChoosersAndSearchStartAtTheirFirstEntries) {
  Main view = Main::create(some_families(), {"sans-serif", "display"});
  GtkComboBox* categories = GTK_COMBO_BOX(view.categories.get());
  GtkComboBox* sort_by = GTK_COMBO_BOX(view.sort_by.get());
  EXPECT_EQ(combo_entries(categories), (std::vector<std::string>{"All", "sans-serif", "display"}));
  EXPECT_EQ(gtk_combo_box_get_active(categories), 0);
  EXPECT_EQ(combo_entries(sort_by),
            (std::vector<std::string>{"Trending", "Popular", "Date Added", "Alphabetical"}));
  EXPECT_EQ(gtk_combo_box_get_active(sort_by), 0);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(view.search.get())), "");

  for (GtkWidget* widget : {view.categories.as<GtkWidget>(), view.sort_by.as<GtkWidget>(),
                            view.search.as<GtkWidget>()}) {
    SCOPED_TRACE(type_of(widget));
    EXPECT_EQ(testing::margins_of(widget), (testing::Margins{3, 5, 0, 5}));
  }

  EXPECT_EQ(view.fonts->fonts.size(), 2u);
  EXPECT_EQ(gtk_list_box_get_selected_row(view.fonts->list.get()), nullptr);

  // Index 3 is "Alphabetical". Changing the sort order must leave the category entries as they
  // were.
  gtk_combo_box_set_active(sort_by, 3);
  EXPECT_EQ(combo_entries(categories), (std::vector<std::string>{"All", "sans-serif", "display"}));
}

TEST_F(MainViewTest, CategoryEntriesFollowTheGivenNames) {
  struct Case {
    const char* why;
    std::vector<std::string> categories;
    std::vector<std::string> entries;
  };
  // The s suffix keeps all 8 characters of "odd\0name"; a plain literal would end at the NUL and
  // pass only "odd". "All" comes first even when no names are given.
  const Case cases[] = {
      {"no categories", {}, {"All"}},
      {"a NUL shows as a replacement character",
       {"serif", "odd\0name"s, "display"},
       {"All", "serif", "odd\uFFFDname", "display"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Main view = Main::create({}, c.categories);
    EXPECT_EQ(combo_entries(GTK_COMBO_BOX(view.categories.get())), c.entries);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(view.categories.get())), 0);
  }
}

TEST_F(MainViewTest, SampleEditorWrapsWordsOnTheSampleBuffer) {
  Main view = Main::create({}, {});
  GtkTextView* editor = view.sample_view.get();
  EXPECT_EQ(gtk_text_view_get_buffer(editor), view.sample_buffer.get());
  EXPECT_EQ(gtk_text_view_get_wrap_mode(editor), GTK_WRAP_WORD);
  EXPECT_EQ(testing::margins_of(GTK_WIDGET(editor)), (testing::Margins{5, 5, 5, 5}));
  // The editor sits directly in its column, without a scrolling parent.
  EXPECT_FALSE(GTK_IS_SCROLLED_WINDOW(gtk_widget_get_parent(GTK_WIDGET(editor))));
}

// Both views stay alive together, so differing manager addresses prove separate objects and not a
// reused allocation.
TEST_F(MainViewTest, WebViewUsesTheDefaultContextAndItsOwnContentManager) {
  Main first = Main::create({}, {});
  Main second = Main::create({}, {});
  EXPECT_EQ(first.context.get(), webkit_web_context_get_default());
  EXPECT_EQ(webkit_web_view_get_context(first.view.get()), first.context.get());
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(first.view.get());
  ASSERT_NE(manager, nullptr);
  EXPECT_NE(manager, webkit_web_view_get_user_content_manager(second.view.get()));
}

TEST_F(MainViewTest, SampleTextArrivesOnceWhenTheLoopIdles) {
  Main view = Main::create({}, {});
  GtkTextBuffer* buffer = view.sample_buffer.get();
  int changes = 0;
  // Connected after creation, so the counter sees only later changes. The swapped form passes
  // &changes as the first argument, and the unary plus turns the lambda into the plain function
  // pointer that G_CALLBACK casts.
  g_signal_connect_swapped(buffer, "changed", G_CALLBACK(+[](int* count) noexcept { ++*count; }),
                           &changes);
  EXPECT_EQ(get_buffer(buffer), "");

  ASSERT_TRUE(testing::run_until([&] { return changes > 0; }));
  // Stopping at the first change would miss a second insertion already queued at idle priority;
  // draining those idles first makes the count of 1 meaningful.
  ASSERT_NO_FATAL_FAILURE(run_pending_idles());
  EXPECT_EQ(changes, 1);
  std::string text = get_buffer(buffer).value_or("(none)");
  EXPECT_EQ(text, SAMPLE_TEXT);
  // Pins the length in bytes too, since the comparison above would still pass if SAMPLE_TEXT
  // itself were altered.
  EXPECT_EQ(text.size(), 123u);
}

TEST_F(MainViewTest, PendingSampleTextKeepsTheBufferOnlyUntilItRuns) {
  GtkTextBuffer* buffer = nullptr;
  {
    Main view = Main::create({}, {});
    buffer = view.sample_buffer.get();
    // A weak pointer takes no reference; GObject sets the variable to null when the buffer is
    // disposed of. Once view is gone, a non-null value means something else still holds the
    // buffer.
    g_object_add_weak_pointer(G_OBJECT(buffer), reinterpret_cast<gpointer*>(&buffer));
  }
  ASSERT_NE(buffer, nullptr) << "the pending sample text lost its buffer";
  EXPECT_TRUE(testing::run_until([&] { return buffer == nullptr; }))
      << "the buffer outlived the sample text";
  // If the buffer is still alive, GObject must forget the address of this local before it goes out
  // of scope.
  if (buffer) g_object_remove_weak_pointer(G_OBJECT(buffer), reinterpret_cast<gpointer*>(&buffer));
}

TEST_F(MainViewTest, WideningTheWindowWidensOnlyTheRightColumn) {
  Main view = Main::create(some_families(), {});
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view.container.as<GtkWidget>());
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
  gtk_widget_show_all(window);
  GtkWidget* left = gtk_paned_get_child1(view.container.get());
  GtkWidget* right = gtk_paned_get_child2(view.container.get());
  // The starting widths mean something only after the first layout.
  ASSERT_TRUE(testing::run_until([&] { return pane_width(right) > 1; }));
  int left_before = pane_width(left), right_before = pane_width(right);

  gtk_window_resize(GTK_WINDOW(window), 1000, 400);
  ASSERT_TRUE(testing::run_until([&] { return pane_width(right) > right_before; }));
  // Growing from 600 to 1000 must leave the left width untouched, so the right column alone gains
  // the space.
  EXPECT_EQ(pane_width(left), left_before);
  // GTK holds its own reference to a toplevel window, so it has to be destroyed explicitly.
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace glyphmark
