#include "catalogue/json_byte_stream.hpp"

#include <algorithm>

namespace glyphmark {

namespace {

constexpr std::size_t CHUNK_SIZE = 64 * 1024;
// Room before a chunk for the start of a sequence that the last chunk cut.
constexpr std::size_t CARRY_SIZE = 4;
constexpr std::size_t SLACK = json_bytes::WORD;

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

constexpr std::size_t BLOCK = 64;

// Line feeds in a block of ASCII; null when the block is not all ASCII.
std::optional<std::size_t> ascii_block_feeds(const unsigned char* p) {
#if defined(__SSE2__)
  const auto* words = reinterpret_cast<const __m128i*>(p);
  const __m128i a = _mm_loadu_si128(words), b = _mm_loadu_si128(words + 1);
  const __m128i c = _mm_loadu_si128(words + 2), d = _mm_loadu_si128(words + 3);
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
    return std::nullopt;
  }
  // Each lane of a match is -1: the sum of four is -4 to 0 per byte.
  const __m128i feed = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const __m128i matches =
      _mm_add_epi8(_mm_add_epi8(_mm_cmpeq_epi8(a, feed), _mm_cmpeq_epi8(b, feed)),
                   _mm_add_epi8(_mm_cmpeq_epi8(c, feed), _mm_cmpeq_epi8(d, feed)));
  const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(zero, matches), zero);
  return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#else
  // Eight bytes at a time: each byte that is a line feed becomes 1, every
  // other 0; one multiplication sums a word's bytes into its top byte.
  using namespace json_bytes;
  std::uint64_t words[BLOCK / 8];
  std::memcpy(words, p, BLOCK);
  std::uint64_t any = 0, feeds = 0;
  for (const std::uint64_t word : words) any |= word;
  if ((any & HIGH) != 0) return std::nullopt;
  for (const std::uint64_t word : words) feeds += equal_bytes(word, '\n') >> 7;
  return static_cast<std::size_t>((feeds * ONES) >> 56);
#endif
}

// The first byte from `p` on that is not JSON white space; the NUL at the
// span's end is none.
const char* white_space_end(const char* p) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), feed = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t'), ret = _mm_set1_epi8('\r');
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i spaces =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, feed)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, ret)));
    const auto others = ~static_cast<unsigned>(_mm_movemask_epi8(spaces)) & 0xFFFFu;
    if (others != 0) return p + std::countr_zero(others);
  }
#else
  using namespace json_bytes;
  if constexpr (std::endian::native == std::endian::little) {
    for (;; p += 8) {
      const std::uint64_t word = load(p);
      const std::uint64_t spaces = equal_bytes(word, ' ') | equal_bytes(word, '\n') |
                                   equal_bytes(word, '\t') | equal_bytes(word, '\r');
      if (spaces != HIGH) return p + std::countr_zero(~spaces & HIGH) / 8;
    }
  } else {
    while (is_json_space(*p)) ++p;
    return p;
  }
#endif
}

}  // namespace

std::string with_position(std::string_view message, TextPosition position) {
  return std::string(message) + " at line " + std::to_string(position.line) + " column " +
         std::to_string(position.column);
}

JsonChunks::JsonChunks(const ByteSource& source, std::size_t document_limit)
    : source_(source),
      buffer_(std::make_unique<char[]>(CARRY_SIZE + CHUNK_SIZE + 1 + SLACK)),
      capacity_(CARRY_SIZE + CHUNK_SIZE),
      document_limit_(document_limit) {
  stop_ = end_ = buffer_.get();
}

std::string JsonChunks::limit_message() const {
  if (limit_ == Limit::Token) {
    // A token holds no line feed: its last byte within the limit is on the
    // line where it begins.
    TextPosition last = position_of(limit_offset_);
    last.column += JSON_TOKEN_LIMIT - 1;
    return with_position(
        "string or number longer than the limit of " + std::to_string(JSON_TOKEN_LIMIT) + " bytes",
        last);
  }
  return with_position(
      "document longer than the limit of " + std::to_string(document_limit_) + " bytes",
      document_limit_ > 0 ? position_of(document_limit_ - 1) : TextPosition{});
}

JsonSpan JsonChunks::next_span(char* token) {
  while (!invalid_ && !ended_) {
    const std::size_t handed_out = offset_of(stop_);
    const std::size_t token_offset = offset_of(token);
    pull(token);
    token = window() + (token_offset - window_offset_);
    char* const begin = window() + (handed_out - window_offset_);
    if (stop_ != begin) return {begin, stop_};
  }
  // Only now has the reader run into the document's limit: before, what it
  // had was enough, however much more had come.
  if (past_document_limit_ && !invalid_ && limit_ == Limit::None) limit_ = Limit::Document;
  return {stop_, stop_};
}

// The window has been handed out up to stop_; what lies beyond it is the
// start of a sequence that the next bytes decide. Where `keep` stands before
// stop_, a token began there that runs on: its bytes so far stay, moved to
// the start of the buffer.
void JsonChunks::pull(char* keep) {
  scrub_unescaped();
  const bool token_open = keep != stop_;
  const auto held = static_cast<std::size_t>(end_ - keep);
  if (token_open && held >= JSON_TOKEN_LIMIT) {
    limit_ = Limit::Token;
    limit_offset_ = offset_of(keep);
    ended_ = true;
    return;
  }
  const auto handed_out = static_cast<std::size_t>(stop_ - keep);
  // A token that runs on is never given more bytes than its limit, so that
  // how the bytes arrive cannot change where it is found too long.
  std::size_t wanted = token_open ? std::min(CHUNK_SIZE, JSON_TOKEN_LIMIT - held) : CHUNK_SIZE;
  wanted = std::min(wanted, document_limit_ + 1 - received_);
  leave_window(keep);
  *stop_ = hidden_;
  char* const start = make_room(keep, held, wanted);
  auto count = source_(start + held, wanted);
  std::size_t got = 0;
  if (count && *count > 0) {
    got = std::min(*count, wanted);
  } else {
    if (!count) failure_ = std::move(count).error();
    ended_ = true;
  }
  received_ += got;
  if (received_ > document_limit_) {
    got -= received_ - document_limit_;
    past_document_limit_ = true;
    ended_ = true;
  }
  end_ = start + held + got;
  check_window(start + handed_out, ended_);
}

// Moves the bytes from `keep` on to the start of the buffer, making it larger
// first if they and `wanted` more do not fit.
char* JsonChunks::make_room(char* keep, std::size_t kept, std::size_t wanted) {
  if (kept + wanted > capacity_) {
    const std::size_t capacity = std::max(2 * capacity_, kept + wanted);
    auto larger = std::make_unique<char[]>(capacity + 1 + SLACK);
    std::memcpy(larger.get(), keep, kept);
    buffer_ = std::move(larger);
    capacity_ = capacity;
  } else {
    std::memmove(buffer_.get(), keep, kept);
  }
  return buffer_.get();
}

// Keeps what a position needs of the bytes before `upto`, before they go:
// the line feeds, where the last line starts, where the last byte lies and
// the last byte that is not white space. The bytes after it belong to a token
// and hold no line feed.
void JsonChunks::leave_window(const char* upto) {
  const char* const begin = window();
  const auto size = static_cast<std::size_t>(upto - begin);
  if (size == 0) return;
  const char last_byte = upto[-1];
  const auto feed_before_last = static_cast<const char*>(::memrchr(begin, '\n', size - 1));
  const std::size_t last_line_start =
      feed_before_last ? window_offset_ + static_cast<std::size_t>(feed_before_last - begin) + 1
                       : line_start_;
  const std::size_t last_offset = window_offset_ + size - 1;
  before_window_ = {.line = 1 + lines_before_ + window_feeds_ - (last_byte == '\n'),
                    .column = last_offset - last_line_start + 1};
  lines_before_ += window_feeds_;
  window_feeds_ = 0;
  line_start_ = last_byte == '\n' ? last_offset + 1 : last_line_start;
  const char* last = upto;
  while (last != begin && is_json_space(last[-1])) --last;
  if (last != begin) significant_before_ = last[-1];
  window_offset_ += size;
}

// Sets stop_ before the first sequence from `from` on that is not UTF-8, or,
// unless the source has ended, before a last one that the next bytes must
// complete, and counts the line feeds before it. A sequence needs a byte
// after it to count as whole here, so that a fault is always placed with the
// byte that follows it in view.
void JsonChunks::check_window(char* from, bool final) {
  auto p = reinterpret_cast<const unsigned char*>(from);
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
    // A sequence that the document's limit cuts ends what may be read.
    if (left < length && past_document_limit_) break;
    if (left < length || !is_valid_sequence(p, length)) {
      invalid_ = true;
      break;
    }
    p += length;
  }
  window_feeds_ += feeds;
  stop_ = from + (reinterpret_cast<const char*>(p) - from);
  hidden_ = *stop_;
  *stop_ = '\0';
}

void JsonChunks::unescaped(char* begin, char* end) {
  scrub_unescaped();
  unescaped_begin_ = begin;
  unescaped_end_ = end;
}

void JsonChunks::scrub_unescaped() {
  std::replace(unescaped_begin_, unescaped_end_, '\n', ' ');
  unescaped_begin_ = unescaped_end_ = nullptr;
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

// No token is open while white space is skipped.
void JsonByteStream::skip_white_space_run() {
  for (;;) {
    cursor_ = const_cast<char*>(white_space_end(cursor_));
    if (cursor_ != stop_) return;
    token_ = cursor_;
    next_span();
    if (cursor_ == stop_) return;
  }
}

void JsonByteStream::next_span() {
  const auto token_length = cursor_ - token_;
  const JsonSpan span = chunks_->next_span(token_);
  token_ = span.begin - token_length;
  cursor_ = span.begin;
  stop_ = span.end;
}

// A string the reader stopped in, or just after, may hold a line feed that
// its unescaping made.
void JsonByteStream::settle() {
  if (*token_ == '"' && token_ != cursor_) {
    std::replace(token_ + 1, std::min(token_ + 1 + written_, cursor_), '\n', ' ');
  }
  chunks_->scrub_unescaped();
  token_ = cursor_;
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
