/*
 * Answers the demo server's three kinds of request and masks API keys in request targets for the
 * log. Each handler factory does its setup once, when add_routes calls it, and returns a closure
 * that owns what it needs through a shared pointer, so handlers outlive that call and only read
 * shared state afterwards. A stylesheet request is split into families and style codes, and the
 * rules it returns carry the catalogue's font addresses. A browser then requests those addresses,
 * and the file handler looks up their paths in the same catalogue.
 */
#include "demo_routes.hpp"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <sstream>

#include "demo_cache.hpp"
#include "service/settings.hpp"

namespace glyphmark::demo {

namespace {

// The service's kind of answer to a request it refuses.
std::string error_document(int code, const std::string& message, const std::string& status) {
  // The message may repeat the client's own text, such as a bad sort word, so it is JSON-quoted
  // before it goes in; the result brings its own quotation marks.
  const std::string quoted = testing::json_quote(message);
  return "{\n  \"error\": {\n    \"code\": " + std::to_string(code) +
         ",\n    \"message\": " + quoted +
         ",\n    \"errors\": [\n      {\n        \"message\": " + quoted +
         ",\n        \"domain\": \"global\",\n        \"reason\": \"badRequest\"\n      }\n    ],\n"
         "    \"status\": " +
         testing::json_quote(status) + "\n  }\n}\n";
}

void refuse(httplib::Response& response, const std::string& message) {
  response.status = 400;
  response.set_content(error_document(400, message, "INVALID_ARGUMENT"),
                       "application/json; charset=UTF-8");
}

// The four documents are made once: the large catalogue takes a while.
Handler list_handler(std::shared_ptr<const DemoCatalogue> catalogue) {
  // Shared because a std::function may be copied: each copy then points to the same four texts.
  // The handler keeps these and not the catalogue.
  auto documents = std::make_shared<std::array<std::string, ORDER_WORDS.size()>>();
  for (std::size_t order = 0; order < documents->size(); ++order)
    (*documents)[order] = catalogue_document(*catalogue, order);
  return [documents](const httplib::Request& request, httplib::Response& response) {
    if (!request.has_param("key")) {
      refuse(response, "The request is missing a valid API key.");
      return;
    }
    if (!is_valid_api_key(request.get_param_value("key"))) {
      refuse(response, "API key not valid. Please pass a valid API key.");
      return;
    }
    // An absent sort means "alpha"; one that is present but unknown is refused below.
    const std::string word = request.has_param("sort") ? request.get_param_value("sort") : "alpha";
    const auto order = order_index(word);
    if (!order) {
      refuse(response, "Invalid value at 'sort', \"" + word + "\"");
      return;
    }
    response.set_content((*documents)[*order], "application/json; charset=UTF-8");
  };
}

// Keeps empty parts, and always returns at least one: "a||b" gives "a", "" and "b", and empty text
// gives a single empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

bool is_hex_digit(char c) {
  // The cast matters: isxdigit is undefined for a negative value, which a plain char above 127 can
  // be.
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A query's name as the server reads it: "+" a space, "%XX" the byte.
std::string decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
               is_hex_digit(text[i + 2])) {
      // Both digits were checked, so stoi cannot throw. A "%" without two hex digits after it is
      // kept as it stands.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct Style {
  std::string weight = "400";
  bool italic = false;
};

// "700i", "700italic", "italic", "regular", "400": the CSS API's style codes.
Style parse_style(const std::string& code) {
  Style style;
  std::size_t digits = 0;
  while (digits < code.size() && std::isdigit(static_cast<unsigned char>(code[digits]))) ++digits;
  // "700i" gives weight 700 and leaves "i"; "italic" has no digits, so the weight stays 400;
  // "regular" changes neither default.
  if (digits > 0) style.weight = code.substr(0, digits);
  const std::string rest = code.substr(digits);
  style.italic = rest == "i" || rest == "italic";
  return style;
}

std::string font_format(const std::string& address) {
  return address.ends_with(".otf") ? "opentype" : "truetype";
}

std::string font_face(const std::string& family, const Style& style, const std::string& address) {
  return "@font-face {\n  font-family: '" + family +
         "';\n  font-style: " + (style.italic ? "italic" : "normal") +
         ";\n  font-weight: " + style.weight + ";\n  src: url(" + address + ") format('" +
         font_format(address) + "');\n}\n";
}

// A stylesheet changes only with the catalogue, which is loaded at start.
Handler css_handler(std::shared_ptr<const DemoCatalogue> catalogue) {
  // Serves as the last-modified time of every stylesheet, so a restarted server gives a new one.
  const std::time_t loaded = std::time(nullptr);
  return [catalogue, loaded](const httplib::Request& request, httplib::Response& response) {
    auto css = stylesheet(*catalogue, request.get_param_value("family"));
    // Web fonts are fetched across origins: the page has none of its own.
    response.set_header("Access-Control-Allow-Origin", "*");
    if (!css) {
      response.status = 400;
      response.set_content("Font family not found\n", "text/plain; charset=utf-8");
      return;
    }
    // True means the answer is already a finished 304, which must not get a body.
    if (answer_cacheable(request, response, *css, loaded, STYLESHEET_CACHING)) return;
    response.set_content(*css, "text/css; charset=utf-8");
  };
}

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // Tests the input stream, not `content`: an empty file makes the insertion fail on `content`
  // only, and still counts as read.
  if (!in) return std::nullopt;
  return content.str();
}

Handler file_handler(std::shared_ptr<const DemoCatalogue> catalogue) {
  return [catalogue](const httplib::Request& request, httplib::Response& response) {
    auto file = catalogue->files.find(request.path);
    auto content = file == catalogue->files.end() ? std::nullopt : read_whole(file->second);
    response.set_header("Access-Control-Allow-Origin", "*");
    struct stat status = {};
    // The order matters: a path not in the catalogue has no content, so `file->second` is not
    // reached for the end iterator.
    if (!content || stat(file->second.c_str(), &status) != 0) {
      response.status = 404;
      return;
    }
    if (answer_cacheable(request, response, *content, status.st_mtime, FONT_FILE_CACHING)) return;
    response.set_content(*content, file->second.ends_with(".otf") ? "font/otf" : "font/ttf");
  };
}

}  // namespace

void add_routes(std::shared_ptr<const DemoCatalogue> catalogue, const AddRoute& add) {
  add(LIST_PATH, list_handler(catalogue));
  add(CSS_PATH, css_handler(catalogue));
  add(FILES_PATTERN, file_handler(catalogue));
}

// One unknown family voids the whole answer, while a style that a known family lacks just adds no
// rule, so the result can be an empty text. For "Open Sans:400,700i|Lato" the rules come in the
// order asked: Open Sans 400, Open Sans 700 italic, then Lato 400.
std::optional<std::string> stylesheet(const DemoCatalogue& catalogue, const std::string& value) {
  std::string css;
  for (const std::string& requested : split(value, '|')) {
    const std::size_t colon = requested.find(':');
    // Without a colon the count is npos, and substr takes the whole text as the name.
    const testing::CatalogueFamily* family = find_family(catalogue, requested.substr(0, colon));
    if (!family) return std::nullopt;
    const std::string codes = colon == std::string::npos ? "400" : requested.substr(colon + 1);
    for (const std::string& code : split(codes, ',')) {
      const Style style = parse_style(code);
      // Style codes have several spellings, so both sides are compared in the catalogue's own
      // variant names.
      const std::string wanted = testing::variant_name(style.weight, style.italic);
      for (const auto& [variant, address] : family->files) {
        if (variant == wanted) css += font_face(family->family, style, address);
      }
    }
  }
  return css;
}

// Splits before decoding, so an encoded "&" or "=" inside a value cannot end it early.
// "/css?a=1&k%65y=x" becomes "/css?a=1&k%65y=(hidden)": the name is decoded only for the
// comparison and shown as it was sent.
std::string without_key(const std::string& target) {
  const std::size_t query = target.find('?');
  if (query == std::string::npos) return target;
  std::string shown = target.substr(0, query);
  char separator = '?';
  for (const std::string& parameter : split(target.substr(query + 1), '&')) {
    const std::size_t equals = parameter.find('=');
    shown += separator;
    separator = '&';
    // "k%65y" is read as "key" too.
    if (equals != std::string::npos && decoded(parameter.substr(0, equals)) == "key")
      shown += parameter.substr(0, equals) + "=(hidden)";
    else
      shown += parameter;
  }
  return shown;
}

}  // namespace glyphmark::demo
