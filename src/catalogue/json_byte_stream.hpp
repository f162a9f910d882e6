#pragma once
// A RapidJSON input stream over a ByteSource, read in place. JsonChunks pulls
// the bytes in chunks and checks each to be UTF-8 as it arrives;
// JsonByteStream is the reader's cursor into the current chunk. Strings are
// unescaped where
// they stand; a string or number that a chunk's end cuts is moved, with the
// next bytes after it, to the start of the buffer, so that every token lies
// whole in one place and none is gathered anywhere else. Where a byte lies
// (line, column) is worked out only when a message needs it.

#include <rapidjson/reader.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error.hpp"
#include "catalogue/byte_source.hpp"

namespace glyphmark {

// Where a byte lies: a line feed is the last byte of its line.
struct TextPosition {
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // bytes from 1 within the line
};

// "{message} at line {line} column {column}", the form of every reader message.
std::string with_position(std::string_view message, TextPosition position);

// The most bytes one string or number may take as the document writes it,
// quotes and escapes included: the longest in a real catalogue is about a
// hundred, and the reader holds a token whole while it reads it.
inline constexpr std::size_t JSON_TOKEN_LIMIT = std::size_t{1} << 20;

// The part of the buffer that may be handed out; a NUL stands in place of the
// byte just past it, so that the walk tests only the byte it reads.
struct JsonSpan {
  char* begin;
  char* end;
};

class JsonChunks {
 public:
  // Reads at most `document_limit` bytes of the source as the document.
  JsonChunks(const ByteSource& source, std::size_t document_limit);
  JsonChunks(const JsonChunks&) = delete;
  JsonChunks& operator=(const JsonChunks&) = delete;

  // The source's error, once it has failed; the bytes then read as ended.
  const std::optional<Error>& failure() const { return failure_; }
  // Once the reader has asked for a byte past a limit (of a token,
  // JSON_TOKEN_LIMIT, or of the document): the bytes then read as ended
  // there, and this is the message, placed at the last byte within it.
  bool over_limit() const { return limit_ != Limit::None; }
  std::string limit_message() const;

 private:
  friend class JsonByteStream;
  enum class Limit : std::uint8_t { None, Token, Document };

  // Once the last span has been handed out whole: the next one, empty when
  // the source has ended or failed or the bytes that follow are not UTF-8.
  // The bytes from `token` on, of a token that the reader has begun, are
  // moved to come right before it.
  JsonSpan next_span(char* token);
  void pull(char* keep);
  char* make_room(char* keep, std::size_t kept, std::size_t wanted);
  void leave_window(const char* upto);
  void check_window(char* from, bool final);
  // A string whose text the unescaping moved: it may hold line feeds that the
  // document does not, which go once the handler has read it.
  void unescaped(char* begin, char* end);
  void scrub_unescaped();
  char* window() const { return buffer_.get(); }
  std::size_t offset_of(const char* p) const {
    return window_offset_ + static_cast<std::size_t>(p - window());
  }
  // Where the byte at `offset` lies: one in the window, or the last before it.
  TextPosition position_of(std::size_t offset) const;

  const ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;  // bytes the buffer holds, besides its sentinel and slack
  char* stop_;            // end of what may be handed out
  char* end_;             // end of the bytes held
  char hidden_ = '\0';    // the byte that the NUL at stop_ stands in
  bool invalid_ = false;  // stop_ is at a sequence that is not UTF-8
  bool ended_ = false;
  std::optional<Error> failure_;
  char* unescaped_begin_ = nullptr;
  char* unescaped_end_ = nullptr;
  std::size_t document_limit_;
  std::size_t received_ = 0;
  bool past_document_limit_ = false;  // the source has more than the limit
  Limit limit_ = Limit::None;
  std::size_t limit_offset_ = 0;  // the first byte of the token, or of the document
  // What lies before the window, kept as each window is left.
  std::size_t window_offset_ = 0;  // bytes
  std::size_t window_feeds_ = 0;   // line feeds in the window before stop_
  std::size_t lines_before_ = 0;   // line feeds
  std::size_t line_start_ = 0;     // offset of the first byte of the line
  TextPosition before_window_;     // where the last byte before the window lies
  char significant_before_ = '\0';
};

namespace json_bytes {

// Words read from any byte handed out stay inside the buffer: it holds this
// many bytes past its sentinel.
inline constexpr std::size_t WORD = 16;

constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t LOW = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t HIGH = 0x8080808080808080u;

inline std::uint64_t load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The top bit of every byte of `word` that equals `byte`, and of no other:
// no carry crosses from one byte to the next.
constexpr std::uint64_t equal_bytes(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (ONES * byte);
  return ~(((x & LOW) + LOW) | x) & HIGH;
}

// The top bit of every byte below 0x20.
constexpr std::uint64_t control_bytes(std::uint64_t word) {
  return ~(((word & LOW) + ONES * 0x60) | word) & HIGH;
}

// The first byte from `p` on that ends a run of plain string text: a quote, a
// backslash or a control byte (the NUL at the span's end among them). Reads
// whole words past that byte.
inline const char* string_run_end(const char* p) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, last_control), bytes);
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
    if (const int mask = _mm_movemask_epi8(stops)) return p + std::countr_zero(unsigned(mask));
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    for (;; p += 8) {
      const std::uint64_t word = load(p);
      const std::uint64_t stops =
          equal_bytes(word, '"') | equal_bytes(word, '\\') | control_bytes(word);
      if (stops != 0) return p + std::countr_zero(stops) / 8;
    }
  } else {
    while (*p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return p;
  }
#endif
}

}  // namespace json_bytes

class JsonByteStream {
 public:
  using Ch = char;  // what RapidJSON reads

  explicit JsonByteStream(JsonChunks& chunks)
      : chunks_(&chunks), cursor_(chunks.stop_), stop_(chunks.stop_), token_(chunks.stop_) {}
  JsonByteStream(const JsonByteStream&) = delete;
  JsonByteStream& operator=(const JsonByteStream&) = delete;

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

  // Unescaping in place: a string's text is written over the bytes it was
  // read from, from the byte after its opening quote on; it never overtakes
  // them. RapidJSON also asks for PutBegin at the end of a number, and then
  // nothing is written.
  char* PutBegin() {
    written_ = 0;
    return cursor_;
  }
  void Put(char c) { token_[1 + written_++] = c; }
  std::size_t PutEnd(char*) {
    char* const text = token_ + 1;
    if (text + written_ != cursor_) chunks_->unescaped(text, text + written_);
    return written_;
  }
  // Steps over a run of plain string text, moving it back behind the last
  // escape if there was one.
  void copy_string_run() {
    const char* const run_end = json_bytes::string_run_end(cursor_);
    const auto length = static_cast<std::size_t>(run_end - cursor_);
    char* const out = token_ + 1 + written_;
    if (out != cursor_) std::memmove(out, cursor_, length);
    written_ += length;
    cursor_ += length;
  }
  // The text of the string or key, or of the number, just read. RapidJSON's
  // own pointer to it is older than the last move of the buffer.
  std::string_view string_text(std::size_t length) const { return {token_ + 1, length}; }
  std::string_view number_text(std::size_t length) const { return {token_, length}; }

  // Steps over JSON white space, span by span; the next token begins there.
  void skip_white_space() {
    char c = *cursor_;
    if (c == ' ') c = *++cursor_;  // the one space after a colon
    if (c == '\0' || is_space(c)) skip_white_space_run();
    token_ = cursor_;
  }
  // Once the reader has stopped: the unescaped text is no longer needed, and
  // no line feed that it made may count in a position.
  void settle();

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
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip_white_space_run();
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
  void next_span();

  JsonChunks* chunks_;
  char* cursor_;
  char* stop_;
  char* token_;              // where the token being read begins
  std::size_t written_ = 0;  // bytes of the string's text written so far
};

// Found by argument-dependent lookup, so RapidJSON's white-space skipping
// walks the span instead of peeking and taking byte by byte.
inline void SkipWhitespace(JsonByteStream& stream) {
  stream.skip_white_space();
}

}  // namespace glyphmark

// RapidJSON works on the stream itself, never on a copy: the buffer may move
// under a token, and only this one stream is told.
template <>
struct rapidjson::StreamTraits<glyphmark::JsonByteStream> {
  enum { copyOptimization = 0 };
};

#if defined(GLYPHMARK_COUNT_STRING_RUNS)
namespace glyphmark::json_bytes {
// Given, in the test build that counts them, the bytes each run stepped over.
void count_string_run(std::size_t bytes);
}  // namespace glyphmark::json_bytes
#endif

// RapidJSON's hook for stepping over plain string text a word at a time,
// which it fills only for its own streams. It is a private member of
// RapidJSON's reader, no interface: should a release stop calling it, every
// result would stay the same and the reader would be 1.55 times slower at
// 1,951 families, 1.62 times at 19,510. Only the test build that counts its
// runs (tests/reader_hook_test.cpp) would fail.
template <>
template <>
inline void
rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>::
    ScanCopyUnescapedString<glyphmark::JsonByteStream, glyphmark::JsonByteStream>(
        glyphmark::JsonByteStream& in, glyphmark::JsonByteStream&) {
#if defined(GLYPHMARK_COUNT_STRING_RUNS)
  const std::size_t before = in.Tell();
  in.copy_string_run();
  glyphmark::json_bytes::count_string_run(in.Tell() - before);
#else
  in.copy_string_run();
#endif
}
