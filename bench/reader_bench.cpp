// The catalogue reader against RapidJSON's own reader with a handler that does
// nothing, both over the same document in memory; and what the parsed
// catalogue costs in heap against the JSON it came from. Sizes: the real
// catalogue's count of families, ten times and a hundred times as many.
#include <benchmark/benchmark.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "catalogue/fonts_json.hpp"
#include "catalogue/json_byte_stream.hpp"
#include "catalogue_doc.hpp"
#include "heap.hpp"

namespace {

using namespace glyphmark;

const std::string& document(std::size_t families) {
  static std::map<std::size_t, std::string> documents;
  auto [slot, added] = documents.try_emplace(families);
  if (added) slot->second = testing::realistic_catalogue_json(families);
  return slot->second;
}

// Hands out the document as a transfer would, a piece per call.
ByteSource memory_source(std::string_view bytes) {
  return [bytes](char* buffer, std::size_t size) mutable -> Result<std::size_t> {
    const std::size_t count = std::min(size, bytes.size());
    std::memcpy(buffer, bytes.data(), count);
    bytes.remove_prefix(count);
    return count;
  };
}

void reader(benchmark::State& state) {
  const std::string& json = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Result<FontsList> list = read_fonts_list(memory_source(json));
    if (!list) state.SkipWithError(list.error().message().c_str());
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
}

// Parses the document over and over with a handler that builds nothing, the
// stream made afresh each time by `parse`, which returns RapidJSON's result.
template <class Parse>
void no_op_parse(benchmark::State& state, Parse parse) {
  const std::string& json = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    // Not const: Google Benchmark deprecates DoNotOptimize of a const value.
    rapidjson::ParseResult parsed = parse(json, reader, handler);
    if (parsed.IsError()) state.SkipWithError("the document does not parse");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
}

// The reader's own stream and parse: what reading the bytes costs before any
// record is made.
void reader_stream_no_op(benchmark::State& state) {
  no_op_parse(state, [](const std::string& json, rapidjson::Reader& reader, auto& handler) {
    constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                               rapidjson::kParseTrailingCommasFlag |
                               rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;
    const ByteSource source = memory_source(json);
    JsonChunks chunks(source, CATALOGUE_SIZE_LIMIT);
    JsonByteStream stream(chunks);
    return reader.Parse<FLAGS>(stream, handler);
  });
}

// RapidJSON's tokenizer over the bytes in memory, with the reader's own parse
// (iterative, stopping after the value).
template <unsigned EXTRA_FLAGS>
void rapidjson_no_op(benchmark::State& state) {
  no_op_parse(state, [](const std::string& json, rapidjson::Reader& reader, auto& handler) {
    constexpr unsigned FLAGS =
        rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag | EXTRA_FLAGS;
    rapidjson::MemoryStream stream(json.data(), json.size());
    return reader.Parse<FLAGS>(stream, handler);
  });
}

// The plain tokenizer: the floor the reader is judged against.
void rapidjson_sax(benchmark::State& state) {
  rapidjson_no_op<0>(state);
}

// The same with RapidJSON checking UTF-8 itself, as the reader must too.
void rapidjson_sax_validating(benchmark::State& state) {
  rapidjson_no_op<rapidjson::kParseValidateEncodingFlag>(state);
}

// Heap held by the parsed catalogue per family, and the JSON bytes per family.
void catalogue_memory(benchmark::State& state) {
  const std::size_t families = static_cast<std::size_t>(state.range(0));
  const std::string& json = document(families);
  double per_family = 0;
  for (auto _ : state) {
    const std::size_t before = bench::heap_in_use();
    Result<FontsList> list = read_fonts_list(memory_source(json));
    const std::size_t after = bench::heap_in_use();
    if (!list) state.SkipWithError(list.error().message().c_str());
    per_family =
        (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(families);
  }
  state.counters["heap_per_family"] = per_family;
  state.counters["json_per_family"] =
      static_cast<double>(json.size()) / static_cast<double>(families);
}

constexpr int REAL = 1951;

BENCHMARK(reader)->Arg(REAL)->Arg(10 * REAL)->Arg(100 * REAL)->Unit(benchmark::kMillisecond);
BENCHMARK(reader_stream_no_op)
    ->Arg(REAL)
    ->Arg(10 * REAL)
    ->Arg(100 * REAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(rapidjson_sax)->Arg(REAL)->Arg(10 * REAL)->Arg(100 * REAL)->Unit(benchmark::kMillisecond);
BENCHMARK(rapidjson_sax_validating)
    ->Arg(REAL)
    ->Arg(10 * REAL)
    ->Arg(100 * REAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(catalogue_memory)->Arg(REAL)->Arg(10 * REAL)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
