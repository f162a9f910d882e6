#include "json_byte_stream.hpp"

#include <algorithm>

namespace glyphmark {

namespace {

constexpr std::size_t CHUNK_SIZE = 16 * 1024;

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string with_position(std::string_view message, TextPosition position) {
  return std::string(message) + " at line " + std::to_string(position.line) + " column " +
         std::to_string(position.column);
}

JsonByteStream::JsonByteStream(const ByteSource& source)
    : source_(source), chunk_(std::make_unique<char[]>(CHUNK_SIZE)) {}

char JsonByteStream::Peek() {
  return at_end() ? '\0' : chunk_[begin_];
}

char JsonByteStream::Take() {
  if (at_end()) return '\0';
  const char c = chunk_[begin_++];
  ++consumed_;
  if (c == '\n') {
    ++position_.line;
    position_.column = 0;
  } else {
    ++position_.column;
  }
  if (!is_json_space(c)) last_significant_ = c;
  return c;
}

bool JsonByteStream::at_end() {
  return begin_ == end_ && !fill();
}

bool JsonByteStream::fill() {
  if (ended_) return false;
  auto count = source_(chunk_.get(), CHUNK_SIZE);
  if (count && *count > 0) {
    begin_ = 0;
    end_ = std::min(*count, CHUNK_SIZE);
    return true;
  }
  if (!count) failure_ = std::move(count).error();
  ended_ = true;
  return false;
}

}  // namespace glyphmark
