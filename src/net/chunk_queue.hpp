#pragma once
// Chunks of a body handed from the thread that reads a transfer to the one
// that reads the body, so that the two overlap. At most a fixed number of
// chunks wait: that, times a chunk's size, is all the queue holds. Either side
// may end it: the writer with the body's end or its error, the reader by
// closing it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace glyphmark {

class ChunkQueue {
 public:
  explicit ChunkQueue(std::size_t capacity) : capacity_(capacity) {}
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  // The writer's side. Waits while the queue is full; false once the reader
  // has closed it, and the chunk is dropped.
  bool push(std::string chunk);
  // No chunk follows: the body has ended, or failed with `failure`.
  void finish(std::optional<Error> failure);

  // The reader's side, as a ByteSource: up to `size` bytes of the next
  // chunks, waiting for one when none is there; 0 once the body has ended
  // and all of it was read, or the writer's error.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // The reader wants nothing more: a waiting or later push returns false.
  void close();

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  std::size_t front_read_ = 0;  // bytes of the first chunk already read
  bool finished_ = false;
  std::optional<Error> failure_;
  bool closed_ = false;
};

}  // namespace glyphmark
