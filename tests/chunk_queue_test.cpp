#include "net/chunk_queue.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

namespace glyphmark {
namespace {

// Everything the queue gives, read `size` bytes at a time, then how it ended.
std::string read_all(ChunkQueue& queue, std::size_t size) {
  std::string text, buffer(size, '\0');
  for (;;) {
    Result<std::size_t> count = queue.read(buffer.data(), size);
    if (!count) return text + "|error: " + count.error().message();
    if (*count == 0) return text + "|end";
    text.append(buffer, 0, *count);
  }
}

// Whether the thread `tid` of this process sleeps in the kernel, as a push
// that waits for room does.
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(stat), {}};
  // The state follows the name, which is in parentheses and may hold any.
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && text.compare(name_end, 3, ") S") == 0;
}

// A push of `chunk` on a thread of its own, handed back once it has either
// returned or is waiting: what a test then does cannot overtake it.
std::future<bool> push_until_it_waits(ChunkQueue& queue, std::string chunk) {
  std::promise<pid_t> started;
  std::future<pid_t> tid = started.get_future();
  std::future<bool> pushed =
      std::async(std::launch::async, [&queue, &started, chunk = std::move(chunk)]() mutable {
        started.set_value(gettid());
        return queue.push(std::move(chunk));
      });
  const pid_t pusher = tid.get();
  while (pushed.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !asleep(pusher))
    std::this_thread::yield();
  return pushed;
}

TEST(ChunkQueue, GivesEveryByteInOrderWhateverTheSizesOnBothSides) {
  for (const std::size_t capacity : {1u, 3u}) {
    for (const std::size_t size : {1u, 4u, 100u}) {
      SCOPED_TRACE("capacity " + std::to_string(capacity) + ", reads of " + std::to_string(size));
      ChunkQueue queue(capacity);
      std::string sent;
      std::thread writer([&queue, &sent] {
        for (int i = 0; i < 50; ++i) {
          // Lengths run from 0 to 6, so every seventh push is empty. It must be accepted and must
          // not reach the reader as a count of 0, which means the end.
          std::string chunk(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
          sent += chunk;
          EXPECT_TRUE(queue.push(chunk));
        }
        queue.finish(std::nullopt);
      });
      const std::string got = read_all(queue, size);
      writer.join();
      EXPECT_EQ(got, sent + "|end");
    }
  }
}

TEST(ChunkQueue, TheWritersErrorComesAfterEveryChunkBeforeIt) {
  // Three pushes fit with no reader running, though they hold 7 bytes: the capacity of 3 counts
  // chunks.
  ChunkQueue queue(3);
  for (const char* chunk : {"abc", "def", "g"}) ASSERT_TRUE(queue.push(chunk));
  queue.finish(Error("Connection reset by peer"));
  EXPECT_EQ(read_all(queue, 2), "abcdefg|error: Connection reset by peer");
}

// A writer waiting for room, or coming later, is told the reader has gone,
// so that it stops.
TEST(ChunkQueue, AClosedQueueTakesNothingMore) {
  ChunkQueue queue(1);
  ASSERT_TRUE(queue.push("fills it"));
  std::future<bool> waiting = push_until_it_waits(queue, "no room");
  queue.close();
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(queue.push("later"));
}

// The writer is held once as many chunks wait as the queue was made for, and
// goes on when the reader has taken one.
TEST(ChunkQueue, AWriterWaitsWhileTheQueueIsFull) {
  for (const std::size_t capacity : {1u, 4u}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    ChunkQueue queue(capacity);
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(queue.push("ab"));
    std::future<bool> next = push_until_it_waits(queue, "cd");
    EXPECT_NE(next.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    char chunk[2];
    ASSERT_EQ(queue.read(chunk, sizeof chunk).value(), 2u);
    EXPECT_TRUE(next.get());
    queue.close();
  }
}

}  // namespace
}  // namespace glyphmark
