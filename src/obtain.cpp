#include "obtain.hpp"

#include <algorithm>
#include <string_view>

#include "fonts_json.hpp"
#include "http.hpp"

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

// The text with the key in place of `key`, and with what a cut left of the
// key's start before the cut too. Shorter starts than a few characters are
// left, since they tell nothing.
std::string without_key(std::string text, std::string_view key) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), KEY_SHOWN_AS);
    at += KEY_SHOWN_AS.size();
  }
  constexpr std::size_t TELLS_NOTHING = 3;
  for (std::size_t cut = text.find(CUT); cut != std::string::npos; cut = text.find(CUT, cut + 1)) {
    for (std::size_t shown = std::min(key.size() - 1, cut); shown > TELLS_NOTHING; --shown) {
      if (std::string_view(text).substr(cut - shown, shown) == key.substr(0, shown)) {
        text.replace(cut - shown, shown, KEY_SHOWN_AS);
        cut += KEY_SHOWN_AS.size() - shown;
        break;
      }
    }
  }
  return text;
}

// A server can repeat the request, key and all, in any text it sends back,
// and the reader's messages quote such text: no message of the chain may
// hold the key.
Error without_key(const Error& error, std::string_view key) {
  std::string message = without_key(error.message(), key);
  if (!error.cause()) return Error(std::move(message));
  return Error(std::move(message), without_key(*error.cause(), key));
}

Result<FontsList> fetch_list(const std::string& address, const http::Options& options) {
  auto response = http::get(address, options);
  if (!response) return Error("failed to fetch fonts from server", std::move(response).error());

  auto list = read_fonts_list(
      [&response](char* buffer, std::size_t size) { return response->read(buffer, size); });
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
