// The catalogue reader against RapidJSON's own reader with a handler that does
// nothing, both over the same document in memory; and what the parsed
// catalogue costs in heap against the JSON it came from.
#include <benchmark/benchmark.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "catalogue_doc.hpp"
#include "fonts_json.hpp"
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

// The tokenizer alone with the checks the catalogue needs (UTF-8 validation,
// no recursion), every event accepted and dropped.
void rapidjson_no_op(benchmark::State& state) {
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                             rapidjson::kParseValidateEncodingFlag;
  const std::string& json = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    rapidjson::MemoryStream stream(json.data(), json.size());
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<FLAGS>(stream, handler);
    if (parsed.IsError()) state.SkipWithError("the document does not parse");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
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

BENCHMARK(reader)->Arg(1900)->Arg(19000)->Unit(benchmark::kMillisecond);
BENCHMARK(rapidjson_no_op)->Arg(1900)->Arg(19000)->Unit(benchmark::kMillisecond);
BENCHMARK(catalogue_memory)->Arg(1900)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
