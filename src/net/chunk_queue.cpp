#include "net/chunk_queue.hpp"

#include <algorithm>
#include <cstring>

namespace glyphmark {

bool ChunkQueue::push(std::string chunk) {
  // An empty chunk would read as the body's end.
  if (chunk.empty()) return true;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || chunks_.size() < capacity_; });
  if (closed_) return false;
  chunks_.push_back(std::move(chunk));
  changed_.notify_all();
  return true;
}

void ChunkQueue::finish(std::optional<Error> failure) {
  const std::lock_guard lock(mutex_);
  finished_ = true;
  failure_ = std::move(failure);
  changed_.notify_all();
}

Result<std::size_t> ChunkQueue::read(char* buffer, std::size_t size) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || !chunks_.empty(); });
  // What came before the writer's end is read first, its error last.
  if (chunks_.empty()) {
    if (failure_) return *failure_;
    return std::size_t{0};
  }
  const std::string& front = chunks_.front();
  const std::size_t count = std::min(size, front.size() - front_read_);
  std::memcpy(buffer, front.data() + front_read_, count);
  front_read_ += count;
  if (front_read_ == front.size()) {
    chunks_.pop_front();
    front_read_ = 0;
    changed_.notify_all();
  }
  return count;
}

void ChunkQueue::close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  chunks_.clear();
  front_read_ = 0;
  changed_.notify_all();
}

}  // namespace glyphmark
