/*
 * Checks toplevel_in, which finds one process's application window in a printed Weston scene
 * graph. A table pairs scene text and a PID with the expected window, or with none, and one loop
 * compares each row field by field. Both constants describe the same window, so either form of a
 * view line must give the same result.
 */
#include "weston.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace glyphmark::testing {
namespace {

// The view lines as Weston 10 and 14, then 16, write them, around the lines
// of other views and layers.
constexpr const char* OLD_FORM =
    "Layer 3 (pos 0x80000000):\n"
    "\tView 0 (role (null), PID 900, surface ID 15, panel for output headless, 0x55d1):\n"
    "\t\tposition: (0, 0) -> (1280, 32)\n"
    "Layer 5 (pos 0x50000000):\n"
    "\tView 0 (role xdg_toplevel, PID 1099, surface ID 17, top-level window 'Glyphmark' of "
    "Glyphmark, 0x55d1c0de):\n"
    "\t\tposition: (171, 61) -> (1023, 760)\n"
    "\t\t[not opaque]\n";
// The whole label is quoted here, so the title's quotes nest inside it, and no surface ID or
// address is printed.
constexpr const char* NEW_FORM =
    "Layer 4 (pos 0x80000000):\n"
    "\tView 2-1-1 (role none, PID 900, 'panel for output headless'):\n"
    "\t\tposition: (0, 0) -> (1280, 32)\n"
    "Layer 5 (pos 0x50000000):\n"
    "\tView 3-3-1 (role xdg_toplevel, PID 1099, 'top-level window 'Glyphmark' of Glyphmark'):\n"
    "\t\tposition: (171, 61) -> (1023, 760)\n"
    "\t\t[not opaque]\n";

TEST(WestonSceneGraph, FindsTheWindowOfTheProcessInTheFormOfEveryWeston) {
  // PID 900 has a view, but not in the xdg_toplevel role. In the quoted title, the last "' of "
  // divides title from application id.
  const struct {
    const char* name;
    std::string scene;
    const char* pid;
    // The size is the difference of the corners: (171, 61) -> (1023, 760) gives 1023 - 171 = 852
    // by 760 - 61 = 699.
    std::optional<Toplevel> found;
  } cases[] = {
      {"Weston 10 and 14", OLD_FORM, "1099", Toplevel{"Glyphmark", "Glyphmark", 171, 61, 852, 699}},
      {"Weston 16", NEW_FORM, "1099", Toplevel{"Glyphmark", "Glyphmark", 171, 61, 852, 699}},
      {"another process's view", OLD_FORM, "900", std::nullopt},
      {"a PID that only begins the same", NEW_FORM, "109", std::nullopt},
      {"a view without a position",
       "View 1 (role xdg_toplevel, PID 7, 'top-level window 'T' of A'):\n"
       "\t\t[not opaque]\n\t\tposition: (1, 2) -> (3, 4)\n",
       "7", std::nullopt},
      {"a title holding quotes and \"of\", partly off the output",
       "View 1 (role xdg_toplevel, PID 7, surface ID 3, top-level window 'It's ' of it' of "
       "org.example.App, 0x1):\n\tposition: (-20, -5) -> (780, 595)\n",
       "7", Toplevel{"It's ' of it", "org.example.App", -20, -5, 800, 600}},
      {"no views at all", "Layer 0 (pos 0xffffffff):\n\t[no views]\n", "7", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<Toplevel> found = toplevel_in(row.scene, row.pid);
    ASSERT_EQ(found.has_value(), row.found.has_value());
    // ASSERT_EQ leaves the test on a mismatch, so here both are empty.
    if (!found) continue;
    EXPECT_EQ(found->title, row.found->title);
    EXPECT_EQ(found->app_id, row.found->app_id);
    EXPECT_EQ(found->x, row.found->x);
    EXPECT_EQ(found->y, row.found->y);
    EXPECT_EQ(found->width, row.found->width);
    EXPECT_EQ(found->height, row.found->height);
  }
}

}  // namespace
}  // namespace glyphmark::testing
