#include <algorithm>
#include <string_view>

#include "obtain.hpp"
#include "fonts_json.hpp"
#include "http.hpp"
#include "settings.hpp"

namespace glyphmark {

namespace {

std::string list_address(const char* sort_word, const std::string& key) {
  return settings().api_url + "/webfonts/v1/webfonts?sort=" + sort_word + "&key=" + key;
}

// The address of the web-font list in one order, built on the first request in
// that order and fixed from then on. Null for a value outside the four orders.
const std::string* address_of(Sorting sorting, const std::string& key) {
  switch (sorting) {
    case Sorting::Alpha: {
      static const std::string URL_ALPHA = list_address("alpha", key);
      return &URL_ALPHA;
    }
    case Sorting::Date: {
      static const std::string URL_DATE = list_address("date", key);
      return &URL_DATE;
    }
    case Sorting::Popularity: {
      static const std::string URL_POPULARITY = list_address("popularity", key);
      return &URL_POPULARITY;
    }
    case Sorting::Trending: {
      static const std::string URL_TRENDING = list_address("trending", key);
      return &URL_TRENDING;
    }
  }
  return nullptr;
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

Result<FontsList> fetch_list(const std::string& address) {
  auto response = http::get(address);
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

Result<FontsList> obtain(Sorting sorting) {
  // The key's own error says where it goes; without a usable one nothing is sent.
  const Result<std::string>& key = settings().api_key;
  if (!key) return key.error();
  const std::string* address = address_of(sorting, *key);
  if (!address) return Error("unknown catalogue order");

  auto list = fetch_list(*address);
  if (!list) return without_key(list.error(), *key);
  return list;
}

}  // namespace glyphmark
