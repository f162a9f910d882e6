#pragma once
// The font-cache worker: one run of "fc-cache -f" per refresh request, strictly
// one after another, never waiting for the child on the GTK thread.

#include <memory>

#include "channel.hpp"
#include "ui/events.hpp"

namespace glyphmark {

class FontCacheWorker {
 public:
  explicit FontCacheWorker(Receiver<RefreshRequest> requests);

  // Whether advance() has something to do: no run is under way and a request
  // (or the news that the channel closed) waits.
  bool ready() const;

  // Starts the next run when none is under way and a request waits. Returns
  // false once the channel is closed and the worker has ended.
  bool advance();

 private:
  Receiver<RefreshRequest> requests_;
  // Shared with the completion of the run under way, which may arrive after
  // the worker itself is gone.
  std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
};

}  // namespace glyphmark
