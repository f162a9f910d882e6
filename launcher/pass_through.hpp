#pragma once
// The launcher's own standard error, where the program's passes through. It
// never waits: the program writes to the launcher, and would wait with it.

#include <glib.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace glyphmark::launcher {

// What the output cannot take at once waits here, up to this much; what
// comes while it is full is dropped. A journal that is slow for a moment
// loses nothing; one that never reads holds up nothing.
constexpr std::size_t PASS_THROUGH_WAITING_BYTES = 64 * 1024;

class PassThrough {
 public:
  explicit PassThrough(int fd) : fd_(fd) {}
  PassThrough(const PassThrough&) = delete;
  PassThrough& operator=(const PassThrough&) = delete;
  ~PassThrough();

  // Written as far as the output takes it now, the rest while the main
  // context runs.
  void write(std::string_view bytes);

  // Whether nothing waits to be written.
  bool drained() const { return waiting_.empty(); }
  // Called whenever what waited has been written or dropped.
  void on_drained(std::function<void()> callback) { on_drained_ = std::move(callback); }

 private:
  // Whether something still waits for room.
  bool write_waiting();
  static gboolean on_writable(gint fd, GIOCondition condition, gpointer self) noexcept;

  int fd_;
  std::string waiting_;
  bool broken_ = false;  // nobody will ever read it
  guint watch_ = 0;
  std::function<void()> on_drained_;
};

}  // namespace glyphmark::launcher
