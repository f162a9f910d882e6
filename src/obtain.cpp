#include "fonts.hpp"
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

}  // namespace

Result<FontsList> obtain(Sorting sorting) {
  // The key's own error says where it goes; without a usable one nothing is sent.
  const Result<std::string>& key = settings().api_key;
  if (!key) return key.error();
  const std::string* address = address_of(sorting, *key);
  if (!address) return Error("unknown catalogue order");

  auto response = http::get(*address);
  if (!response) return Error("failed to fetch fonts from server", std::move(response).error());

  auto list = read_fonts_list(
      [&response](char* buffer, std::size_t size) { return response->read(buffer, size); });
  if (!list) {
    return Error("failed to deserialize JSON response",
                 Error("Failed to read JSON: " + list.error().message()));
  }
  return list;
}

}  // namespace glyphmark
