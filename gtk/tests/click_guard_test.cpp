// The press filter of Install and Uninstall on a real button, fed presses
// stamped as the display server stamps them: milliseconds on a 32-bit clock
// that wraps around every 49.7 days.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "gtk_glue.hpp"
#include "gtk_test.hpp"
#include "ui/click_guard.hpp"

namespace glyphmark {
namespace {

constexpr std::uint32_t DOUBLE_CLICK_MS = 400;
// Far past any hold, however long the machine takes between two lines.
constexpr std::uint32_t LONG_AFTER_MS = 1000 * 1000;

class ClickGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk());
    g_object_set(gtk_settings_get_default(), "gtk-double-click-time", DOUBLE_CLICK_MS, nullptr);
    button_ = sink_ref(as<GtkButton>(gtk_button_new_with_label("Install")));
    guard_presses(button_.get(), guard_);
    g_signal_connect(button_.get(), "button-press-event", G_CALLBACK(count_press), &reached_);
  }

  // Whether a press stamped `time` gets past the guard to the button.
  bool let_through(std::uint32_t time) {
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.time = time;
    event->button.button = 1;
    const int before = reached_;
    gboolean handled = FALSE;
    g_signal_emit_by_name(button_.get(), "button-press-event", event, &handled);
    gdk_event_free(event);
    return reached_ > before;
  }

  // What an action does once it has shown another button in this one's place.
  void act() { hold_presses(*guard_, button_.as<GtkWidget>()); }

  Ref<GtkButton> button_;
  std::shared_ptr<ClickGuard> guard_ = std::make_shared<ClickGuard>();
  int reached_ = 0;

 private:
  static gboolean count_press(GtkWidget*, GdkEventButton*, gpointer reached) noexcept {
    ++*static_cast<int*>(reached);
    return GDK_EVENT_PROPAGATE;
  }
};

TEST_F(ClickGuardTest, PressesUntilTheDoubleClickTimeAfterTheActionAreDroppedAcrossTheWrap) {
  const struct {
    const char* when;
    std::uint32_t press;  // the click that started the action
    std::uint32_t later;  // a press queued after it, or made after the action
    bool let_through;
  } cases[] = {
      {"a second half, no wrap", 1000, 1000 + DOUBLE_CLICK_MS / 2, false},
      {"long after, no wrap", 1000, 1000 + LONG_AFTER_MS, true},
      {"a second half before the wrap, the hold ending after it", 0xFFFFFF00, 0xFFFFFFF0, false},
      {"a second half just after the wrap", 0xFFFFFF00, 0x00000010, false},
      {"long after, across the wrap", 0xFFFF0000, 0xFFFF0000 + LONG_AFTER_MS, true},
      {"made before a press just after the wrap", 0x00000010, 0xFFFFFFF0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    *guard_ = ClickGuard{};
    ASSERT_TRUE(let_through(c.press));
    act();
    EXPECT_EQ(let_through(c.later), c.let_through);
  }
}

// Install started by a key or a screen reader's action: no press to hold
// back, so the first click after it acts, however soon it comes.
TEST_F(ClickGuardTest, AnActionStartedWithoutAPressHoldsNothingBack) {
  act();
  // Xorg stamps presses from the monotonic clock.
  const auto now_ms = static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
  EXPECT_TRUE(let_through(now_ms));
}

}  // namespace
}  // namespace glyphmark
