#pragma once
// A RapidJSON input stream over a ByteSource. JsonChunks pulls the bytes in
// chunks and checks each to be UTF-8 as it arrives; JsonByteStream is the
// reader's cursor into the current chunk, two pointers that RapidJSON copies
// into its loops. Where a byte lies (line, column) is worked out only when a
// message needs it.

#include <rapidjson/stream.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "byte_source.hpp"
#include "error.hpp"

namespace glyphmark {

// Where a byte lies: a line feed is the last byte of its line.
struct TextPosition {
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // bytes from 1 within the line
};

// "{message} at line {line} column {column}", the form of every reader message.
std::string with_position(std::string_view message, TextPosition position);

// The part of the current chunk that may be handed out; a NUL stands in
// place of the byte just past it, so that the walk tests only the byte it
// reads.
struct JsonSpan {
  const char* begin;
  const char* end;
};

class JsonChunks {
 public:
  explicit JsonChunks(const ByteSource& source);
  JsonChunks(const JsonChunks&) = delete;
  JsonChunks& operator=(const JsonChunks&) = delete;

  // Once the last span has been handed out whole: the next one, empty when
  // the source has ended or failed or the bytes that follow are not UTF-8.
  JsonSpan next_span();
  // The source's error, once it has failed; the bytes then read as ended.
  const std::optional<Error>& failure() const { return failure_; }

 private:
  friend class JsonByteStream;

  void pull();
  void leave_window();
  void check_window(bool final);
  const char* window() const { return chunk_.get(); }
  std::size_t offset_of(const char* p) const {
    return window_offset_ + static_cast<std::size_t>(p - window());
  }
  // Where the byte at `offset` lies: one in the window, or the last before it.
  TextPosition position_of(std::size_t offset) const;

  const ByteSource& source_;
  std::unique_ptr<char[]> chunk_;
  char* stop_;            // end of what may be handed out
  char* end_;             // end of the bytes held
  char hidden_ = '\0';    // the byte that the NUL at stop_ stands in
  bool invalid_ = false;  // stop_ is at a sequence that is not UTF-8
  bool ended_ = false;
  std::optional<Error> failure_;
  // What lies before the window, kept as each window is left.
  std::size_t window_offset_ = 0;  // bytes
  std::size_t window_feeds_ = 0;   // line feeds in the window before stop_
  std::size_t lines_before_ = 0;   // line feeds
  std::size_t line_start_ = 0;     // offset of the first byte of the line
  TextPosition before_window_;     // where the last byte before the window lies
  char significant_before_ = '\0';
};

class JsonByteStream {
 public:
  using Ch = char;  // what RapidJSON reads

  explicit JsonByteStream(JsonChunks& chunks)
      : chunks_(&chunks), cursor_(chunks.stop_), stop_(chunks.stop_) {}

  // The next byte without consuming it; '\0' at the end and at a sequence
  // that is not UTF-8.
  char Peek() {
    const char c = *cursor_;
    return c != '\0' ? c : peek_at_nul();
  }
  // Consumes the next byte; '\0', consuming nothing, where Peek shows one
  // that is not there.
  char Take() {
    const char c = *cursor_;
    if (c == '\0') return take_at_nul();
    ++cursor_;
    return c;
  }
  // Bytes consumed so far.
  std::size_t Tell() const { return chunks_->offset_of(cursor_); }

  // RapidJSON names these for in-place parsing, which this stream is never
  // used for; they exist only so its templates compile.
  char* PutBegin() { return nullptr; }
  void Put(char) {}
  std::size_t PutEnd(char*) { return 0; }

  // Steps over JSON white space, span by span.
  void skip_white_space();

  // True when no byte is left (the source ended or failed).
  bool at_end();
  // Whether the next byte is a NUL that the document really holds.
  bool at_nul();
  // Whether the walk stopped at a sequence that is not UTF-8.
  bool at_invalid_utf8();

  // Where the last consumed byte lies.
  TextPosition last_taken() const;
  // Where the byte after it lies (the one Peek shows).
  TextPosition next() const;
  // At a sequence that is not UTF-8: where a reader that took it whole, as
  // far as its lead byte says it goes, would stop: on the byte after it, or
  // on its last byte when nothing follows.
  TextPosition past_invalid_utf8() const;
  // The last consumed byte that is not JSON white space, '\0' before any.
  char last_significant() const;

 private:
  // A NUL is either a byte of the document or the one that marks the end of
  // the span.
  char peek_at_nul() {
    if (cursor_ == stop_) next_span();
    return *cursor_;
  }
  char take_at_nul() {
    if (cursor_ == stop_) next_span();
    const char c = *cursor_;
    if (cursor_ != stop_) ++cursor_;
    return c;
  }
  void next_span() {
    const JsonSpan span = chunks_->next_span();
    cursor_ = span.begin;
    stop_ = span.end;
  }

  JsonChunks* chunks_;
  const char* cursor_;
  const char* stop_;
};

// Found by argument-dependent lookup, so RapidJSON's white-space skipping
// walks the span instead of peeking and taking byte by byte.
inline void SkipWhitespace(JsonByteStream& stream) {
  stream.skip_white_space();
}

}  // namespace glyphmark

// RapidJSON may keep a copy of the cursor in its loops and write it back.
template <>
struct rapidjson::StreamTraits<glyphmark::JsonByteStream> {
  enum { copyOptimization = 1 };
};
