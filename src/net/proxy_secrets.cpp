#include "net/proxy_secrets.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "base/glib_glue.hpp"

namespace glyphmark {

namespace {

constexpr std::string_view SHOWN_AS = "[proxy credentials]";

void add(std::vector<std::string>& words, std::string_view word) {
  if (word.empty()) return;
  GCharPtr decoded(g_uri_unescape_segment(word.data(), word.data() + word.size(), nullptr));
  std::string plain = decoded ? decoded.get() : std::string(word);
  if (!plain.empty() && std::find(words.begin(), words.end(), plain) == words.end())
    words.push_back(std::move(plain));
}

bool is_escape(std::string_view text) {
  return text.size() >= 3 && text[0] == '%' && g_ascii_isxdigit(text[1]) &&
         g_ascii_isxdigit(text[2]);
}

// The length of `secret` written at the start of `text`, each character as it
// is or as "%XX"; 0 where it is not there.
std::size_t written_length(std::string_view text, std::string_view secret) {
  std::size_t at = 0;
  for (const char c : secret) {
    if (is_escape(text.substr(at)) &&
        g_ascii_xdigit_value(text[at + 1]) * 16 + g_ascii_xdigit_value(text[at + 2]) ==
            static_cast<unsigned char>(c)) {
      at += 3;
    } else if (at < text.size() && text[at] == c) {
      ++at;
    } else {
      return 0;
    }
  }
  return at;
}

bool in_word(char c) {
  return g_ascii_isalnum(c);
}

// Whether `secret`, found at `at` over `length` bytes of `text`, would cut a
// word in two.
bool cuts_a_word(std::string_view text, std::size_t at, std::size_t length,
                 std::string_view secret) {
  const std::size_t end = at + length;
  return (at > 0 && in_word(text[at - 1]) && in_word(secret.front())) ||
         (end < text.size() && in_word(text[end]) && in_word(secret.back()));
}

// The span of an address's user name and password, both; empty without.
std::pair<std::size_t, std::size_t> credentials_span(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || at < start) return {start, start};
  return {start, at};
}

// What RFC 3986 allows in a user name and password besides escapes.
bool allowed_in_credentials(char c) {
  return g_ascii_isalnum(c) ||
         std::string_view("-._~!$&'()*+,;=:").find(c) != std::string_view::npos;
}

}  // namespace

std::string with_credentials_escaped(std::string_view address) {
  const auto [start, end] = credentials_span(address);
  std::string escaped(address.substr(0, start));
  for (std::size_t at = start; at < end; ++at) {
    const char c = address[at];
    if (allowed_in_credentials(c) || is_escape(address.substr(at, end - at))) {
      escaped += c;
    } else {
      constexpr const char* HEX = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      escaped += {'%', HEX[byte >> 4], HEX[byte & 0xF]};
    }
  }
  return escaped.append(address.substr(end));
}

std::vector<std::string> proxy_secrets(std::string_view address) {
  const auto [start, end] = credentials_span(address);
  const std::string_view both = address.substr(start, end - start);
  std::vector<std::string> words;
  add(words, both);
  if (const std::size_t colon = both.find(':'); colon != std::string_view::npos) {
    add(words, both.substr(0, colon));
    add(words, both.substr(colon + 1));
  }
  return words;
}

std::string without_secrets(std::string_view text, const std::vector<std::string>& secrets) {
  if (secrets.empty()) return std::string(text);
  std::vector<std::string_view> longest_first(secrets.begin(), secrets.end());
  std::stable_sort(
      longest_first.begin(), longest_first.end(),
      [](std::string_view one, std::string_view other) { return one.size() > other.size(); });
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    for (const std::string_view secret : longest_first) {
      length = secret.empty() ? 0 : written_length(text.substr(at), secret);
      if (length > 0 && !cuts_a_word(text, at, length, secret)) break;
      length = 0;
    }
    if (length > 0) {
      out += SHOWN_AS;
      at += length;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace glyphmark
