#include "worker.hpp"

#include <utility>

#include "store/fc_cache.hpp"

namespace glyphmark {

FontCacheWorker::FontCacheWorker(Receiver<RefreshRequest> requests)
    : requests_(std::move(requests)) {}

bool FontCacheWorker::ready() const {
  return !*running_ && requests_.ready();
}

bool FontCacheWorker::advance() {
  if (*running_) return true;
  if (requests_.closed()) return false;
  if (!requests_.try_receive()) return true;
  *running_ = true;
  // Whatever the run ends with is of no use to anyone: a failed refresh is
  // tried again after the next change to the font directory.
  run_fc_cache([running = running_](Result<int>) { *running = false; });
  return true;
}

}  // namespace glyphmark
