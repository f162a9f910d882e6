#include "service/obtain.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "catalogue/fonts_json.hpp"
#include "net/chunk_queue.hpp"
#include "net/http.hpp"
#include "service/key_hiding.hpp"

namespace glyphmark {

namespace {

// The service's word for an order; null for a value outside the four.
const char* sort_word(Sorting sorting) {
  switch (sorting) {
    case Sorting::Alpha:
      return "alpha";
    case Sorting::Date:
      return "date";
    case Sorting::Popularity:
      return "popularity";
    case Sorting::Trending:
      return "trending";
  }
  return nullptr;
}

// Nothing in the address is escaped: the word and the key go as they stand.
std::string list_address(const char* sort_word, const std::string& api_url,
                         const std::string& key) {
  return api_url + "/webfonts/v1/webfonts?sort=" + sort_word + "&key=" + key;
}

// The body is read from the transfer on a thread of its own, a few chunks
// ahead of the reader, so that the parse runs while the next bytes arrive.
constexpr std::size_t CHUNK_SIZE = 64 * 1024;
constexpr std::size_t CHUNKS_AHEAD = 4;

void copy_body(http::Response& response, ChunkQueue& queue) {
  for (;;) {
    std::string chunk(CHUNK_SIZE, '\0');
    auto count = response.read(chunk.data(), chunk.size());
    if (!count) return queue.finish(std::move(count).error());
    if (*count == 0) return queue.finish(std::nullopt);
    chunk.resize(*count);
    if (!queue.push(std::move(chunk))) return;
  }
}

// Whichever side stops first ends the other: the transfer's end or error
// ends the body the reader sees, and the reader's fault or limit stops the
// transfer, wherever it waits.
Result<FontsList> read_while_transferring(http::Response& response) {
  ChunkQueue queue(CHUNKS_AHEAD);
  std::thread transfer;
  try {
    transfer = std::thread([&response, &queue] { copy_body(response, queue); });
  } catch (const std::system_error&) {
    // No thread to be had: the parse runs in line with the transfer.
    return read_fonts_list(
        [&response](char* buffer, std::size_t size) { return response.read(buffer, size); });
  }
  auto list = read_fonts_list(
      [&queue](char* buffer, std::size_t size) { return queue.read(buffer, size); });
  queue.close();
  response.stop();
  transfer.join();
  return list;
}

Result<FontsList> fetch_list(const std::string& address, const http::Options& options) {
  auto response = http::get(address, options);
  if (!response) return Error("failed to fetch fonts from server", std::move(response).error());

  auto list = read_while_transferring(*response);
  if (!list) {
    return Error("failed to deserialize JSON response",
                 Error("Failed to read JSON: " + list.error().message()));
  }
  return list;
}

}  // namespace

Result<FontsList> obtain(Sorting sorting, const Service& service) {
  // The key's own error says where it goes; without a usable one nothing is sent.
  const Result<std::string>& key = service.api_key;
  if (!key) return key.error();
  const char* word = sort_word(sorting);
  if (!word) return Error("unknown catalogue order");

  auto list = fetch_list(list_address(word, service.api_url, *key), service.http);
  // No message of the chain may hold the key, however a server echoed it.
  if (!list) return without_key(list.error(), *key);
  return list;
}

}  // namespace glyphmark
