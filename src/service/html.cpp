#include "service/html.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace glyphmark {

namespace {

bool is_numeric(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// The byte position just after the last numeric character, if there is one.
// A byte that does not start valid UTF-8 is stepped over as a non-numeric one.
std::optional<std::size_t> end_of_last_numeric(std::string_view text) {
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < text.size();) {
    gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
    std::size_t length =
        valid ? static_cast<std::size_t>(g_utf8_skip[static_cast<guchar>(text[i])]) : 1;
    i += length;
    if (valid && is_numeric(c)) end = i;
  }
  return end;
}

void append_css_hex_escape(std::string& out, unsigned char byte) {
  constexpr char HEX[] = "0123456789abcdef";
  out += '\\';
  if (byte >= 0x10) out += HEX[byte >> 4];
  out += HEX[byte & 0xF];
  out += ' ';
}

// The web view takes the page as a NUL-terminated string, so a NUL would cut
// it short; it is shown as the replacement character instead.
void append_escaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\0':
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
}

// Inside a quoted CSS string a value must not end the string, and a line
// break, a backslash or a control character must not start anything either:
// those go as hexadecimal escapes, the space ending each one. The four HTML
// characters are escaped as everywhere, so "</style>" cannot appear.
void append_css_string_escaped(std::string& out, std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\' || (byte < 0x20 && c != '\0') || byte == 0x7F) {
      append_css_hex_escape(out, byte);
    } else {
      append_escaped(out, std::string_view(&c, 1));
    }
  }
}

// In a selector or a property value a style code stays one name: every byte
// that is not a letter, digit, "-", "_" or part of a non-ASCII character is
// escaped, so no code can end a rule or a block or start a function or an
// at-rule.
void append_css_name_escaped(std::string& out, std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || c == '-' || c == '_' || byte >= 0x80) {
      out += c;
    } else if (c == '\0') {
      out += "\xEF\xBF\xBD";  // as the id attribute shows it
    } else {
      append_css_hex_escape(out, byte);
    }
  }
}

// The shortest text that reads back as the same double, without exponent.
std::string size_text(double size) {
  char buffer[512];  // longer than the fixed form of any double, so it cannot fail
  auto written = std::to_chars(buffer, buffer + sizeof buffer, size, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  }
  return lines;
}

std::vector<std::string> style_codes(const std::vector<std::string>& variants) {
  std::vector<std::string> codes;
  codes.reserve(variants.size());
  for (const std::string& variant : variants) codes.push_back(get_style(variant));
  std::stable_sort(codes.begin(), codes.end());
  return codes;
}

std::string family_value(std::string_view family, const std::vector<std::string>& codes) {
  std::string value(family);
  value += ':';
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) value += ',';
    value += codes[i];
  }
  return value;
}

void append_style_rule(std::string& out, std::string_view code) {
  out += "#w";
  append_css_name_escaped(out, code);
  if (code.ends_with('i')) {
    out += " { font-style: italic; font-weight: ";
    append_css_name_escaped(out, code.substr(0, code.size() - 1));
  } else {
    out += " { font-weight: ";
    append_css_name_escaped(out, code);
  }
  out += "; }";
}

void append_block(std::string& out, std::string_view code,
                  const std::vector<std::string_view>& lines) {
  out += "<div id=\"w";
  append_escaped(out, code);
  out += "\"><h3>";
  append_escaped(out, code);
  out += "</h3>";
  for (std::string_view line : lines) {
    out += "<p>";
    append_escaped(out, line);
    out += "</p>";
  }
  out += "</div>";
}

}  // namespace

std::string get_style(std::string_view variant) {
  auto end = end_of_last_numeric(variant);
  if (!end) return variant == "italic" ? "400i" : "400";
  std::string code(variant.substr(0, *end));
  if (variant.substr(*end) == "italic") code += 'i';
  return code;
}

std::string get_font_url(std::string_view css_base, std::string_view family_value) {
  std::string url(css_base);
  url += "/css?family=";
  url += family_value;
  return url;
}

void generate(std::string_view family, const std::vector<std::string>& variants,
              std::string_view text, double size, bool dark, std::string_view css_base,
              const std::function<void(const std::string& document)>& handler) {
  const std::vector<std::string> codes = style_codes(variants);
  const std::vector<std::string_view> lines = lines_of(text);

  std::string page = "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"";
  append_escaped(page, get_font_url(css_base, family_value(family, codes)));
  page += "\"></link><style>body { font-size: ";
  append_escaped(page, size_text(size));
  page += "em; font-family: '";
  append_css_string_escaped(page, family);
  page += "'; }html { margin: 0; border: 0; padding: 0 }p { margin: .5em }";
  for (const std::string& code : codes) append_style_rule(page, code);
  page += "</style><style>";
  if (dark) page += "html { background: #333; color: #FFF }";
  page += "</style></head><body>";
  for (const std::string& code : codes) append_block(page, code, lines);
  page += "</body></html>";
  handler(page);
}

}  // namespace glyphmark
