/*
 * Casts a widget held in a Ref to other GTK types and checks what GLib says about it. While a
 * CastWarnings object lives, GLib's complaints about casts go into its vector instead of the usual
 * log output, so the object has to exist before the first cast under test. One test first makes a
 * valid cast and expects silence, then an invalid one and expects exactly one message.
 */
#include "gtk_glue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk_test.hpp"

namespace glyphmark {
namespace {

// GLib's type system reports a wrong cast in its own domain: as a warning, or
// in newer GLib as a critical.
class CastWarnings {
 public:
  CastWarnings()
      : handler_(g_log_set_handler(
            "GLib-GObject", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
            record, &messages_)) {}
  ~CastWarnings() { g_log_remove_handler("GLib-GObject", handler_); }
  // GLib holds the address of messages_ until the destructor removes the handler, so a copy would
  // leave it with the wrong vector and remove one handler twice.
  CastWarnings(const CastWarnings&) = delete;
  CastWarnings& operator=(const CastWarnings&) = delete;

  const std::vector<std::string>& messages() const { return messages_; }

 private:
  static void record(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) noexcept {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
  }

  std::vector<std::string> messages_;
  guint handler_;
};

TEST(GtkGlueTest, CastsUpTheHierarchyAndReportsACastOutOfIt) {
  ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk());
  Ref<GtkToggleButton> check = sink_ref(GTK_TOGGLE_BUTTON(gtk_check_button_new()));
  CastWarnings warnings;

  EXPECT_EQ(static_cast<void*>(check.as<GtkWidget>()), static_cast<void*>(check.get()));
  EXPECT_TRUE(warnings.messages().empty());

  // The result is dropped because the message alone matters. It names the object's run-time class,
  // GtkCheckButton, and not the GtkToggleButton that the Ref is declared with.
  check.as<GtkEntry>();
  EXPECT_EQ(warnings.messages(),
            std::vector<std::string>{"invalid cast from 'GtkCheckButton' to 'GtkEntry'"});
}

}  // namespace
}  // namespace glyphmark
