#include "pass_through.hpp"

#include <errno.h>
#include <glib-unix.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace glyphmark::launcher {

namespace {

enum class Outcome { Written, Full, Broken };

// One write of at most PIPE_BUF bytes, only when the output says it has room
// for it: the descriptor is shared with whoever gave it to us (a terminal,
// the journal's stream), so it stays blocking.
Outcome write_some(int fd, std::string& waiting) {
  pollfd ready{fd, POLLOUT, 0};
  if (poll(&ready, 1, 0) < 0) return errno == EINTR ? Outcome::Full : Outcome::Broken;
  if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) return Outcome::Broken;
  if (!(ready.revents & POLLOUT)) return Outcome::Full;
  // A reader that has gone sends SIGPIPE, whose default would end the
  // launcher and then the program. It is held back for this write only, so
  // that the program still starts with the signals as the launcher got them.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const ssize_t written =
      ::write(fd, waiting.data(), std::min<std::size_t>(waiting.size(), PIPE_BUF));
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const timespec now{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (written > 0) {
    waiting.erase(0, static_cast<std::size_t>(written));
    return Outcome::Written;
  }
  if (written < 0 && (error == EINTR || error == EAGAIN)) return Outcome::Full;
  return Outcome::Broken;
}

}  // namespace

PassThrough::~PassThrough() {
  if (watch_) g_source_remove(watch_);
}

void PassThrough::write(std::string_view bytes) {
  if (broken_) return;
  waiting_.append(bytes.substr(0, PASS_THROUGH_WAITING_BYTES - waiting_.size()));
  if (!watch_ && write_waiting())
    watch_ = g_unix_fd_add(fd_, GIOCondition(G_IO_OUT | G_IO_ERR | G_IO_HUP), on_writable, this);
}

bool PassThrough::write_waiting() {
  while (!waiting_.empty()) {
    switch (write_some(fd_, waiting_)) {
      case Outcome::Written:
        continue;
      case Outcome::Full:
        return true;
      case Outcome::Broken:
        broken_ = true;
        waiting_.clear();
        return false;
    }
  }
  return false;
}

gboolean PassThrough::on_writable(gint, GIOCondition, gpointer self) noexcept {
  auto* out = static_cast<PassThrough*>(self);
  if (out->write_waiting()) return G_SOURCE_CONTINUE;
  out->watch_ = 0;
  if (out->on_drained_) out->on_drained_();
  return G_SOURCE_REMOVE;
}

}  // namespace glyphmark::launcher
