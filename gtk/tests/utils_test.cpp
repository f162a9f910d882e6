/*
 * Tables of cases check the helpers that carry text between GTK and C++ strings: reading a text
 * buffer, reading a search entry and making arbitrary bytes fit to show. The buffer and entry
 * tests go through a fixture that sets GTK up first, while the displayable() test works on strings
 * alone and does without it.
 */
#include "utils.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gtk_glue.hpp"
#include "gtk_test.hpp"

namespace glyphmark {
namespace {

using namespace std::string_literals;

class UtilsTest : public ::testing::Test {
 protected:
  // A fatal failure in ensure_gtk() is passed on as one of SetUp, so the test body is skipped
  // rather than run without GTK.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk()); }
};

TEST_F(UtilsTest, BufferGivesAllItsTextHiddenIncluded) {
  struct Case {
    const char* why;
    std::string visible;
    std::string hidden;  // appended under an invisible tag
    std::string expected;
  };
  const Case cases[] = {
      {"empty buffer", "", "", ""},
      {"plain text", "Lorem ipsum", "", "Lorem ipsum"},
      {"hidden text", "shown ", "hidden", "shown hidden"},
      {"only hidden text", "", "hidden", "hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets a new buffer, so no tag or text carries over from the one before.
    Ref<GtkTextBuffer> buffer = take_ref(gtk_text_buffer_new(nullptr));
    GtkTextBuffer* b = buffer.get();
    GtkTextTag* invisible = gtk_text_buffer_create_tag(b, nullptr, "invisible", TRUE, nullptr);
    gtk_text_buffer_set_text(b, c.visible.c_str(), -1);
    GtkTextIter end;
    // The iterator is fetched after set_text, because changing the buffer invalidates earlier
    // ones. The hidden part thus lands behind the visible one: "shown " and "hidden" read back as
    // "shown hidden".
    gtk_text_buffer_get_end_iter(b, &end);
    gtk_text_buffer_insert_with_tags(b, &end, c.hidden.c_str(), -1, invisible, nullptr);
    EXPECT_EQ(get_buffer(b), std::optional(c.expected));
  }
}

TEST_F(UtilsTest, SearchIsAbsentOnlyWhenEmptyAndOtherwiseAsTyped) {
  struct Case {
    const char* typed;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"   ", "   "},
      {"MiXeD Case", "MiXeD Case"},
      {" padded ", " padded "},
  };
  // A new widget starts with a floating reference, which sink_ref turns into one that `entry`
  // owns. The same entry serves all cases, as setting the text replaces the last one.
  Ref<GtkEntry> entry = sink_ref(GTK_ENTRY(gtk_search_entry_new()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    gtk_entry_set_text(entry.get(), c.typed);
    EXPECT_EQ(get_search(entry.get()), c.expected);
  }
  // Never in a window, it must be destroyed for the accessibility bridge to
  // let go of its accessible, which the search entry makes at once.
  gtk_widget_destroy(entry.as<GtkWidget>());
}

TEST(DisplayableTest, KeepsValidTextAndReplacesWhatGtkCannotTake) {
  struct Case {
    const char* why;
    std::string text;
    std::string expected;
  };
  // The s suffix keeps the length of a literal with a NUL in it: "Nul\0Byte"s has 8 bytes, while a
  // plain literal would be cut to "Nul" and the case would test nothing. Each bad byte is expected
  // to become one U+FFFD.
  const Case cases[] = {
      {"empty", "", ""},
      {"plain and accented text", "Zilla Slab Ä Σ", "Zilla Slab Ä Σ"},
      {"a NUL inside", "Nul\0Byte"s, "Nul\uFFFDByte"},
      {"a NUL at the end", "End\0"s, "End\uFFFD"},
      {"an invalid byte", "Bad\xff!", "Bad\uFFFD!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(displayable(c.text), c.expected);
  }
}

}  // namespace
}  // namespace glyphmark
