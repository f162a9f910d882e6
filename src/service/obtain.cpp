#include "service/obtain.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/quote.hpp"
#include "catalogue/fonts_json.hpp"
#include "net/chunk_queue.hpp"
#include "net/http.hpp"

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

constexpr std::string_view KEY_SHOWN_AS = "[API key]";
// Where a message cuts a quoted text short.
constexpr std::string_view CUT = "\u2026";
// A server may echo the key cut, or split by escapes (a line feed that the
// reader shows as "\n"): any run this long of the key's characters, taken
// from anywhere in it, is hidden. Shorter ones tell little of a 39-character
// key, and longer thresholds let a split key through in pieces.
constexpr std::size_t SHOWS_THE_KEY = 8;
// Right before a cut even a few characters are hidden, since what a cut
// leaves of the key is a start with the rest missing.
constexpr std::size_t TELLS_NOTHING = 3;

// The length of the longest run of `key`'s characters, in the key's order,
// with which `text` begins.
std::size_t key_run(std::string_view text, std::string_view key) {
  std::size_t longest = 0;
  for (std::size_t from = 0; from + longest < key.size(); ++from) {
    std::size_t length = 0;
    while (length < text.size() && from + length < key.size() && text[length] == key[from + length])
      ++length;
    longest = std::max(longest, length);
  }
  return longest;
}

// The length of the longest run of the key's characters with which `text`
// ends, up to `most`.
std::size_t key_run_before(std::string_view text, std::string_view key, std::size_t most) {
  for (std::size_t shown = std::min(most, text.size()); shown > 0; --shown) {
    if (key.find(text.substr(text.size() - shown)) != std::string_view::npos) return shown;
  }
  return 0;
}

// One line as the terminal shows it (terminal_safe), with KEY_SHOWN_AS in
// place of every run of the key's characters that could tell the key.
std::string line_without_key(std::string_view line, std::string_view key) {
  const std::string shown = terminal_safe(line);
  std::string out;
  for (std::size_t at = 0; at < shown.size();) {
    const std::string_view rest = std::string_view(shown).substr(at);
    const std::size_t run = key_run(rest, key);
    if (run >= SHOWS_THE_KEY) {
      out += KEY_SHOWN_AS;
      at += run;
    } else if (rest.starts_with(CUT)) {
      const std::size_t left = key_run_before(out, key, SHOWS_THE_KEY - 1);
      if (left > TELLS_NOTHING) out.replace(out.size() - left, left, KEY_SHOWN_AS);
      out += CUT;
      at += CUT.size();
    } else {
      out += shown[at++];
    }
  }
  return out;
}

// The message line by line as the terminal will show it, without the key.
// Escaping it here first leaves nothing for the escaping on the way out to
// do (terminal_safe leaves its own output as it is), so that no escape it
// would add can join pieces of the key.
std::string without_key(std::string_view text, std::string_view key) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    out += line_without_key(text.substr(start, end - start), key);
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

// A server can repeat the request, key and all, in any text it sends back,
// and the reader's messages quote such text: no message of the chain may
// hold the key.
Error without_key(const Error& error, std::string_view key) {
  std::string message = without_key(error.message(), key);
  if (!error.cause()) return Error(std::move(message));
  return Error(std::move(message), without_key(*error.cause(), key));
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
  if (!list) return without_key(list.error(), *key);
  return list;
}

}  // namespace glyphmark
