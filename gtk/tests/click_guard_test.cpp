// The press and key filter of Install and Uninstall on a real button, fed
// input stamped as the display server stamps it: milliseconds on a 32-bit
// clock that wraps around every 49.7 days.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "gtk_glue.hpp"
#include "gtk_test.hpp"
#include "ui/click_guard.hpp"

namespace glyphmark {
namespace {

constexpr std::uint32_t DOUBLE_CLICK_MS = 400;
// Far past any hold, however long the machine takes between two lines.
constexpr std::uint32_t LONG_AFTER_MS = 1000 * 1000;

// Xorg stamps input from the monotonic clock, in milliseconds.
std::uint32_t monotonic_ms() {
  return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
}

class ClickGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::ensure_gtk());
    g_object_set(gtk_settings_get_default(), "gtk-double-click-time", DOUBLE_CLICK_MS, nullptr);
    button_ = sink_ref(as<GtkButton>(gtk_button_new_with_label("Install")));
    guard_presses(button_.get(), guard_);
    g_signal_connect(button_.get(), "button-press-event", G_CALLBACK(count_press), &reached_);
    g_signal_connect(button_.get(), "key-press-event", G_CALLBACK(count_key), &reached_);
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

  // A press of the key `keyval` stamped `time`, sent to `widget`.
  static void send_key(gpointer widget, guint keyval, std::uint32_t time) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.time = time;
    event->key.keyval = keyval;
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "key-press-event", event, &handled);
    gdk_event_free(event);
  }

  // Whether a press of the key `keyval` stamped `time` gets past the guard.
  bool key_through(guint keyval, std::uint32_t time) {
    const int before = reached_;
    send_key(button_.get(), keyval, time);
    return reached_ > before;
  }

  // What an action does once it has shown another button in this one's place.
  void act() { hold_presses(*guard_, button_.as<GtkWidget>()); }

  // Keeps the window from handling input for at least `ms`.
  static void block_for(std::int64_t ms) {
    const std::int64_t end_us = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end_us) {
    }
  }

  // An action that blocks the window for at least `ms`.
  void act_for(std::int64_t ms) {
    block_for(ms);
    act();
  }

  Ref<GtkButton> button_;
  std::shared_ptr<ClickGuard> guard_ = std::make_shared<ClickGuard>();
  int reached_ = 0;

 private:
  static gboolean count_press(GtkWidget*, GdkEventButton*, gpointer reached) noexcept {
    ++*static_cast<int*>(reached);
    return GDK_EVENT_PROPAGATE;
  }

  // Stops there: the window's key bindings are no part of the guard.
  static gboolean count_key(GtkWidget*, GdkEventKey*, gpointer reached) noexcept {
    ++*static_cast<int*>(reached);
    return GDK_EVENT_STOP;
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

// The focus moves with the action to the button shown, so a key that would
// click it, pressed while the action blocked the window, is dropped: however
// the action was started, and however long it lasted. A key pressed after
// the action is meant for the button shown, and acts at once.
TEST_F(ClickGuardTest, KeysThatClickAButtonQueuedDuringTheActionAreDroppedAcrossTheWrap) {
  enum Start { KEY, CLICK };
  constexpr std::int64_t ACTION_MS = 2;
  const struct {
    const char* what;
    Start start;
    std::uint32_t started;  // the key or click that started the action
    guint key;
    std::uint32_t later;  // queued during the action, or pressed after it
    bool let_through;
  } cases[] = {
      {"Return queued", KEY, 1000, GDK_KEY_Return, 1001, false},
      {"keypad Enter queued", KEY, 1000, GDK_KEY_KP_Enter, 1001, false},
      {"ISO Enter queued", KEY, 1000, GDK_KEY_ISO_Enter, 1001, false},
      {"space queued", KEY, 1000, GDK_KEY_space, 1001, false},
      {"keypad space queued", KEY, 1000, GDK_KEY_KP_Space, 1001, false},
      {"Return queued after a click", CLICK, 1000, GDK_KEY_Return, 1001, false},
      {"Return queued across the wrap", KEY, 0xFFFFFFFF, GDK_KEY_Return, 0x00000000, false},
      {"Tab queued, which clicks nothing", KEY, 1000, GDK_KEY_Tab, 1001, true},
      {"Return long after", KEY, 1000, GDK_KEY_Return, 1000 + LONG_AFTER_MS, true},
      {"Return long after, across the wrap", KEY, 0xFFFF0000, GDK_KEY_Return,
       0xFFFF0000 + LONG_AFTER_MS, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    *guard_ = ClickGuard{};
    ASSERT_TRUE(c.start == KEY ? key_through(GDK_KEY_Return, c.started) : let_through(c.started));
    act_for(ACTION_MS);
    EXPECT_EQ(key_through(c.key, c.later), c.let_through);
  }
}

// Return pressed while something else blocked the window reaches Install
// late; the server's clock is not behind by that much, so a Return queued
// during the install it starts is still dropped.
TEST_F(ClickGuardTest, AKeyHandledLateLeavesTheServersClockWhereItWas) {
  constexpr std::int64_t BLOCKED_MS = 50;
  ASSERT_TRUE(key_through(GDK_KEY_Tab, 1000));
  block_for(BLOCKED_MS);
  ASSERT_TRUE(key_through(GDK_KEY_Return, 1001));
  act_for(2);
  EXPECT_FALSE(key_through(GDK_KEY_Return, 1000 + BLOCKED_MS / 2));
}

// Install started by Return: a click queued while it blocked the window is
// dropped, as a key would be, but one made after it acts at once, as it
// cannot be the second half of a double click.
TEST_F(ClickGuardTest, AClickQueuedDuringAnActionAKeyStartedIsDropped) {
  constexpr std::int64_t ACTION_MS = 20;
  const auto started = monotonic_ms();
  ASSERT_TRUE(key_through(GDK_KEY_Return, started));
  act_for(ACTION_MS);
  EXPECT_FALSE(let_through(started + ACTION_MS / 2)) << "queued during the action";
  const auto after = monotonic_ms();
  EXPECT_TRUE(let_through(after + 1)) << "made after the action";
}

// Where the server cannot be asked, its clock is read from every key the
// window sees too: a Tab handled at once before the Return that started the
// action, handled late, keeps the guess from falling early.
TEST_F(ClickGuardTest, KeysTheWindowSawKeepAGuessFromALateKeyRight) {
  Ref<GtkWindow> window = sink_ref(as<GtkWindow>(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_container_add(window.as<GtkContainer>(), button_.as<GtkWidget>());
  learn_clock_from(window.as<GtkWidget>(), guard_);
  constexpr std::uint32_t HANDLED_LATE_MS = 200;
  constexpr std::int64_t ACTION_MS = 20;
  const auto started = monotonic_ms();
  send_key(window.get(), GDK_KEY_Tab, started);
  ASSERT_TRUE(key_through(GDK_KEY_Return, started - HANDLED_LATE_MS));
  act_for(ACTION_MS);
  EXPECT_FALSE(key_through(GDK_KEY_Return, started + ACTION_MS / 2)) << "queued during the action";
  gtk_widget_destroy(window.as<GtkWidget>());
}

// On X the server is asked its time at the end of the action. Guessed
// from the one key seen, the key that started the action, handled late while
// the window was busy, the end came too early and let a Return queued
// during the action through to the button shown.
#ifdef GDK_WINDOWING_X11
TEST_F(ClickGuardTest, OnXTheEndOfTheActionIsTheServersOwnTime) {
  Ref<GtkWindow> window = sink_ref(as<GtkWindow>(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_container_add(window.as<GtkContainer>(), button_.as<GtkWidget>());
  gtk_widget_realize(window.as<GtkWidget>());
  GdkWindow* gdk_window = gtk_widget_get_window(window.as<GtkWidget>());
  if (!GDK_IS_X11_WINDOW(gdk_window)) GTEST_SKIP() << "not an X display";
  constexpr std::uint32_t HANDLED_LATE_MS = 200;
  constexpr std::int64_t ACTION_MS = 20;
  const std::uint32_t started = gdk_x11_get_server_time(gdk_window);
  ASSERT_TRUE(key_through(GDK_KEY_Return, started - HANDLED_LATE_MS));
  act_for(ACTION_MS);
  EXPECT_FALSE(key_through(GDK_KEY_Return, started + ACTION_MS / 2)) << "queued during the action";
  EXPECT_FALSE(let_through(started + ACTION_MS / 2)) << "a click queued during the action";
  const std::uint32_t after = gdk_x11_get_server_time(gdk_window);
  EXPECT_TRUE(key_through(GDK_KEY_Return, after + 1)) << "pressed after the action";
  gtk_widget_destroy(window.as<GtkWidget>());
}
#endif

// Install started by a screen reader's action: no input to read the
// server's clock from, so the first click after it acts, however soon.
TEST_F(ClickGuardTest, AnActionStartedWithoutAPressHoldsNothingBack) {
  act();
  const auto now_ms = monotonic_ms();
  EXPECT_TRUE(let_through(now_ms));
}

}  // namespace
}  // namespace glyphmark
