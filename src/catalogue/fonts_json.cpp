#include "catalogue/fonts_json.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "catalogue/fonts_json_handler.hpp"
#include "catalogue/json_byte_stream.hpp"

namespace glyphmark {

namespace {

// Iterative, so that no nesting depth can exhaust the call stack. Trailing
// commas pass the lexer only to be refused by the handler by name. Numbers
// reach the handler as text: no number text can then make the library's
// floating-point conversion misbehave. In place, so that no token is copied
// before the handler sees it. The stream checks the encoding.
constexpr unsigned PARSE_FLAGS =
    rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
    rapidjson::kParseTrailingCommasFlag | rapidjson::kParseNumbersAsStringsFlag |
    rapidjson::kParseInsituFlag;

// RapidJSON's own words without their full stop, since the position follows,
// placed at the byte it stopped on. It takes a NUL byte, and the stream's stop
// before bytes that are not UTF-8, for the end of the document; where the
// document goes on, what it holds there is named instead.
std::string lexical_message(rapidjson::ParseErrorCode code, JsonByteStream& stream) {
  if (stream.at_invalid_utf8() && code == rapidjson::kParseErrorStringMissQuotationMark) {
    return with_position("Invalid encoding in string", stream.past_invalid_utf8());
  }
  std::string_view text = rapidjson::GetParseError_En(code);
  if (text.ends_with('.')) text.remove_suffix(1);
  if (stream.at_end()) {
    // No byte at all: the place where the first would be.
    if (stream.Tell() == 0) return with_position("The document is empty (no bytes)", {1, 1});
    return with_position(text, stream.last_taken());
  }
  if (stream.at_nul() && code != rapidjson::kParseErrorNumberTooBig) {
    text = "Unexpected NUL byte";
  } else if (code == rapidjson::kParseErrorDocumentEmpty) {
    // RapidJSON says this of whatever cannot begin a document.
    text = "Invalid value";
  }
  return with_position(text, stream.next());
}

Result<FontsList> read_document(JsonChunks& chunks) {
  JsonByteStream stream(chunks);
  CatalogueHandler handler(stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<PARSE_FLAGS>(stream, handler);
  stream.settle();
  // Reading ended at a limit: whatever the reader made of the end is not the
  // document's fault.
  if (chunks.over_limit()) return Error(chunks.limit_message());
  if (const auto& fault = handler.fault()) {
    const bool next = fault->place == FaultPlace::Next;
    return Error(with_position(fault->message, next ? stream.next() : stream.last_taken()));
  }
  if (parsed.IsError()) return Error(lexical_message(parsed.Code(), stream));
  stream.skip_white_space();
  if (chunks.over_limit()) return Error(chunks.limit_message());
  if (!stream.at_end()) return Error(with_position("trailing characters", stream.next()));
  return handler.take_list();
}

}  // namespace

Result<FontsList> read_fonts_list(const ByteSource& source, std::size_t size_limit) {
  JsonChunks chunks(source, size_limit);
  auto list = read_document(chunks);
  // A body that breaks off also reads as a malformed document; the source's
  // own error says why.
  if (chunks.failure()) return *chunks.failure();
  return list;
}

}  // namespace glyphmark
