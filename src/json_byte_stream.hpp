#pragma once
// A RapidJSON input stream over a ByteSource: bytes are pulled in fixed chunks
// as the reader asks for them, and the stream keeps the line and column of
// what it has handed out, for the reader's messages.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fonts_json.hpp"

namespace glyphmark {

struct TextPosition {
  std::size_t line = 1;    // from 1
  std::size_t column = 0;  // bytes from 1 within the line; 0 before its first
};

// "{message} at line {line} column {column}", the form of every reader message.
std::string with_position(std::string_view message, TextPosition position);

class JsonByteStream {
 public:
  using Ch = char;  // what RapidJSON reads

  explicit JsonByteStream(const ByteSource& source);
  JsonByteStream(const JsonByteStream&) = delete;
  JsonByteStream& operator=(const JsonByteStream&) = delete;

  // The next byte without consuming it; '\0' at the end.
  char Peek();
  // Consumes the next byte; '\0' at the end.
  char Take();
  // Bytes consumed so far.
  std::size_t Tell() const { return consumed_; }

  // RapidJSON names these for in-place parsing, which this stream is never
  // used for; they exist only so its templates compile.
  char* PutBegin() { return nullptr; }
  void Put(char) {}
  std::size_t PutEnd(char*) { return 0; }

  // True when no byte is left (the source ended or failed).
  bool at_end();
  // The source's error, once it has failed; the stream then reads as ended.
  const std::optional<Error>& failure() const { return failure_; }

  // Where the last consumed byte lies.
  TextPosition last_taken() const { return position_; }
  // Where the byte after it lies (the one Peek shows).
  TextPosition next() const { return {position_.line, position_.column + 1}; }
  // The last consumed byte that is not JSON white space, '\0' before any.
  char last_significant() const { return last_significant_; }

 private:
  bool fill();

  const ByteSource& source_;
  std::unique_ptr<char[]> chunk_;
  std::size_t begin_ = 0, end_ = 0;  // the unread part of chunk_
  bool ended_ = false;
  std::optional<Error> failure_;
  std::size_t consumed_ = 0;
  TextPosition position_;
  char last_significant_ = '\0';
};

}  // namespace glyphmark
