// The catalogue reader built on its own with GLYPHMARK_COUNT_STRING_RUNS: its
// hook into RapidJSON's reader counts the plain string text it steps over.
// Should RapidJSON stop calling the hook, every other test still passes and
// only the reader's speed shows it; here the count falls to nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "catalogue/fonts_json.hpp"

namespace glyphmark {

namespace json_bytes {

std::size_t stepped_over = 0;

void count_string_run(std::size_t bytes) {
  stepped_over += bytes;
}

}  // namespace json_bytes

namespace {

ByteSource whole(const std::string& document) {
  return [&document, offset = std::size_t{0}](char* buffer,
                                              std::size_t size) mutable -> Result<std::size_t> {
    const std::size_t count = std::min(size, document.size() - offset);
    std::memcpy(buffer, document.data() + offset, count);
    offset += count;
    return count;
  };
}

TEST(ReaderHook, StepsOverEveryPlainByteOfEveryString) {
  const std::string plain(10'000, 'a');
  std::string escaped;
  for (int i = 0; i < 100; ++i) escaped += std::string(99, 'b') + "\\n";
  const struct {
    const char* name;
    std::string text;         // as the document writes it
    std::size_t plain_bytes;  // of the text, escapes left out
  } cases[] = {
      {"a long plain string", plain, plain.size()},
      {"plain runs between escapes", escaped, 100 * 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string document = R"({"kind":"k","items":[],"x":")" + c.text + "\"}";
    json_bytes::stepped_over = 0;
    const Result<FontsList> list = read_fonts_list(whole(document));
    ASSERT_TRUE(list) << list.error().message();
    // "kind", "k", "items" and "x" go through the hook too.
    EXPECT_EQ(json_bytes::stepped_over, 4 + 1 + 5 + 1 + c.plain_bytes);
  }
}

}  // namespace
}  // namespace glyphmark
