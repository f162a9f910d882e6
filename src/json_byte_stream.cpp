#include "json_byte_stream.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace glyphmark {

namespace {

constexpr std::size_t CHUNK_SIZE = 64 * 1024;
// Room before a chunk for the start of a sequence that the last chunk cut.
constexpr std::size_t CARRY_SIZE = 4;

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// How many bytes the sequence that `lead` begins takes; 1 for a byte that can
// begin none.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// A whole sequence of more than one byte: no overlong form, no surrogate,
// nothing past U+10FFFF.
bool is_valid_sequence(const unsigned char* p, std::size_t length) {
  if (length == 1) return false;
  const unsigned char lead = p[0], second = p[1];
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (second < low || second > high) return false;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(p[i])) return false;
  }
  return true;
}

constexpr std::size_t BLOCK = 32;

// Line feeds in a block of ASCII, eight bytes at a time: each byte that is a
// line feed becomes 1, every other byte 0, exactly; one multiplication sums
// a word's bytes into its top byte. Null when the block is not all ASCII.
std::optional<std::size_t> ascii_block_feeds(const unsigned char* p) {
  constexpr std::uint64_t HIGH = 0x8080808080808080u, LOW = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t FEEDS = 0x0A0A0A0A0A0A0A0Au, ONES = 0x0101010101010101u;
  std::uint64_t words[BLOCK / 8];
  std::memcpy(words, p, BLOCK);
  if (((words[0] | words[1] | words[2] | words[3]) & HIGH) != 0) return std::nullopt;
  std::uint64_t feeds = 0;
  for (const std::uint64_t word : words) {
    const std::uint64_t x = word ^ FEEDS;
    feeds += ~(((x & LOW) + LOW) | x | LOW) >> 7;
  }
  return static_cast<std::size_t>((feeds * ONES) >> 56);
}

}  // namespace

std::string with_position(std::string_view message, TextPosition position) {
  return std::string(message) + " at line " + std::to_string(position.line) + " column " +
         std::to_string(position.column);
}

JsonChunks::JsonChunks(const ByteSource& source)
    : source_(source), chunk_(std::make_unique<char[]>(CARRY_SIZE + CHUNK_SIZE + 1)) {
  stop_ = end_ = chunk_.get();
}

JsonSpan JsonChunks::next_span() {
  while (!invalid_ && !ended_) {
    pull();
    if (stop_ != window()) return {window(), stop_};
  }
  return {stop_, stop_};
}

// The window has been handed out up to stop_; what lies beyond it is the
// start of a sequence that the next bytes decide.
void JsonChunks::pull() {
  leave_window();
  *stop_ = hidden_;
  const auto carried = static_cast<std::size_t>(end_ - stop_);
  char* const start = chunk_.get();
  std::memmove(start, stop_, carried);
  auto count = source_(start + carried, CHUNK_SIZE);
  std::size_t received = 0;
  if (count && *count > 0) {
    received = std::min(*count, CHUNK_SIZE);
  } else {
    if (!count) failure_ = std::move(count).error();
    ended_ = true;
  }
  end_ = start + carried + received;
  check_window(ended_);
}

// Keeps what a position needs of the bytes handed out, before they go: the
// line feeds, where the last line starts, where the last byte lies and the
// last byte that is not white space.
void JsonChunks::leave_window() {
  const char* const begin = window();
  const auto size = static_cast<std::size_t>(stop_ - begin);
  if (size == 0) return;
  const char last_byte = stop_[-1];
  const auto feed_before_last = static_cast<const char*>(::memrchr(begin, '\n', size - 1));
  const std::size_t last_line_start =
      feed_before_last ? window_offset_ + static_cast<std::size_t>(feed_before_last - begin) + 1
                       : line_start_;
  const std::size_t last_offset = window_offset_ + size - 1;
  before_window_ = {.line = 1 + lines_before_ + window_feeds_ - (last_byte == '\n'),
                    .column = last_offset - last_line_start + 1};
  lines_before_ += window_feeds_;
  line_start_ = last_byte == '\n' ? last_offset + 1 : last_line_start;
  const char* last = stop_;
  while (last != begin && is_json_space(last[-1])) --last;
  if (last != begin) significant_before_ = last[-1];
  window_offset_ += size;
}

// Sets stop_ before the first sequence that is not UTF-8, or, unless the
// source has ended, before a last one that the next bytes must complete, and
// counts the line feeds before it. A sequence needs a byte after it to count
// as whole here, so that a fault is always placed with the byte that follows
// it in view.
void JsonChunks::check_window(bool final) {
  auto p = reinterpret_cast<const unsigned char*>(window());
  const auto end = reinterpret_cast<const unsigned char*>(end_);
  std::size_t feeds = 0;
  invalid_ = false;
  while (p != end) {
    if (end - p >= static_cast<std::ptrdiff_t>(BLOCK)) {
      if (const auto block_feeds = ascii_block_feeds(p)) {
        feeds += *block_feeds;
        p += BLOCK;
        continue;
      }
    }
    if (*p < 0x80) {
      feeds += *p == '\n';
      ++p;
      continue;
    }
    const std::size_t length = sequence_length(*p);
    const auto left = static_cast<std::size_t>(end - p);
    if (!final && left <= length) break;
    if (left < length || !is_valid_sequence(p, length)) {
      invalid_ = true;
      break;
    }
    p += length;
  }
  window_feeds_ = feeds;
  stop_ = chunk_.get() + (reinterpret_cast<const char*>(p) - window());
  hidden_ = *stop_;
  *stop_ = '\0';
}

TextPosition JsonChunks::position_of(std::size_t offset) const {
  if (offset < window_offset_) return before_window_;
  std::size_t line = 1 + lines_before_, line_start = line_start_;
  const char* const begin = window();
  const char* const byte = begin + (offset - window_offset_);
  for (const char* p = begin; p != byte; ++p) {
    if (*p == '\n') {
      ++line;
      line_start = window_offset_ + static_cast<std::size_t>(p - begin) + 1;
    }
  }
  return {.line = line, .column = offset - line_start + 1};
}

void JsonByteStream::skip_white_space() {
  for (;;) {
    while (cursor_ != stop_ && is_json_space(*cursor_)) ++cursor_;
    if (cursor_ != stop_) return;
    next_span();
    if (cursor_ == stop_) return;
  }
}

bool JsonByteStream::at_end() {
  if (cursor_ == stop_) next_span();
  return cursor_ == stop_ && !chunks_->invalid_;
}

bool JsonByteStream::at_nul() {
  if (cursor_ == stop_) next_span();
  return cursor_ != stop_ && *cursor_ == '\0';
}

bool JsonByteStream::at_invalid_utf8() {
  if (cursor_ == stop_) next_span();
  return cursor_ == stop_ && chunks_->invalid_;
}

TextPosition JsonByteStream::last_taken() const {
  const std::size_t taken = Tell();
  return taken > 0 ? chunks_->position_of(taken - 1) : TextPosition{1, 1};
}

TextPosition JsonByteStream::next() const {
  return chunks_->position_of(Tell());
}

TextPosition JsonByteStream::past_invalid_utf8() const {
  const char* const stop = chunks_->stop_;
  const std::size_t length = sequence_length(static_cast<unsigned char>(chunks_->hidden_));
  const auto held = static_cast<std::size_t>(chunks_->end_ - stop);
  const std::size_t taken = std::min(length, held);
  return chunks_->position_of(Tell() + (taken < held ? taken : taken - 1));
}

char JsonByteStream::last_significant() const {
  const char* const window = chunks_->window();
  const char* last = cursor_;
  while (last != window && is_json_space(last[-1])) --last;
  return last != window ? last[-1] : chunks_->significant_before_;
}

}  // namespace glyphmark
