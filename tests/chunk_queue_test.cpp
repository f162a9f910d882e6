#include "net/chunk_queue.hpp"

#include <gtest/gtest.h>

#include <future>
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

TEST(ChunkQueue, GivesEveryByteInOrderWhateverTheSizesOnBothSides) {
  for (const std::size_t capacity : {1u, 3u}) {
    for (const std::size_t size : {1u, 4u, 100u}) {
      SCOPED_TRACE("capacity " + std::to_string(capacity) + ", reads of " + std::to_string(size));
      ChunkQueue queue(capacity);
      std::string sent;
      std::thread writer([&queue, &sent] {
        for (int i = 0; i < 50; ++i) {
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
  auto waiting = std::async(std::launch::async, [&queue] { return queue.push("no room"); });
  queue.close();
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(queue.push("later"));
}

}  // namespace
}  // namespace glyphmark
