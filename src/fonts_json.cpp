#include "fonts_json.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "fonts_json_handler.hpp"
#include "json_byte_stream.hpp"

namespace glyphmark {

namespace {

// Iterative, so that no nesting depth can exhaust the call stack. Trailing
// commas pass the lexer only to be refused by the handler by name.
constexpr unsigned PARSE_FLAGS =
    rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
    rapidjson::kParseTrailingCommasFlag | rapidjson::kParseFullPrecisionFlag |
    rapidjson::kParseValidateEncodingFlag;

// RapidJSON's own words without their full stop, since the position follows,
// placed at the byte it stopped on.
std::string lexical_message(rapidjson::ParseErrorCode code, JsonByteStream& stream) {
  std::string_view text = rapidjson::GetParseError_En(code);
  if (text.ends_with('.')) text.remove_suffix(1);
  return with_position(text, stream.at_end() ? stream.last_taken() : stream.next());
}

Result<FontsList> read_document(JsonByteStream& stream) {
  CatalogueHandler handler(stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<PARSE_FLAGS>(stream, handler);
  if (handler.fault()) return Error(*handler.fault());
  if (parsed.IsError()) return Error(lexical_message(parsed.Code(), stream));
  rapidjson::SkipWhitespace(stream);
  if (!stream.at_end()) return Error(with_position("trailing characters", stream.next()));
  return handler.take_list();
}

}  // namespace

Result<FontsList> read_fonts_list(const ByteSource& source) {
  JsonByteStream stream(source);
  auto list = read_document(stream);
  // A body that breaks off also reads as a malformed document; the source's
  // own error says why.
  if (stream.failure()) return *stream.failure();
  return list;
}

}  // namespace glyphmark
