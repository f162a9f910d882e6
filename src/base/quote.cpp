#include "base/quote.hpp"

#include <glib.h>

#include <cstdio>

namespace glyphmark {

namespace {

// Controls, separators and invalid bytes are escaped for every caller; these
// are escaped only where a path is shown between quotes.
struct Escapes {
  bool quotes;     // '"' and '\'' get a backslash
  bool marks;      // combining marks, which would join the character before
  bool backslash;  // doubled, so that an escape reads back unambiguously
};

constexpr Escapes PATH_ESCAPES{.quotes = true, .marks = true, .backslash = true};
constexpr Escapes TEXT_ESCAPES{.quotes = false, .marks = false, .backslash = true};
constexpr Escapes TERMINAL_ESCAPES{.quotes = false, .marks = false, .backslash = false};

void append_code_point(std::string& out, gunichar c) {
  char text[16];
  std::snprintf(text, sizeof text, "\\u{%x}", static_cast<unsigned>(c));
  out += text;
}

void append_byte(std::string& out, unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

void append_ascii(std::string& out, char c, Escapes escapes) {
  switch (c) {
    case '"':
    case '\'':
      if (escapes.quotes) out += '\\';
      out += c;
      return;
    case '\\':
      out += escapes.backslash ? "\\\\" : "\\";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
  }
  if (g_ascii_iscntrl(c))
    append_code_point(out, static_cast<unsigned char>(c));
  else
    out += c;
}

bool needs_escape(gunichar c, Escapes escapes) {
  if (!g_unichar_isprint(c)) return true;
  const GUnicodeType type = g_unichar_type(c);
  if (type == G_UNICODE_LINE_SEPARATOR || type == G_UNICODE_PARAGRAPH_SEPARATOR) return true;
  return escapes.marks && g_unichar_ismark(c);
}

void append_escaped(std::string& out, std::string_view text, Escapes escapes) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      append_ascii(out, text[i], escapes);
      ++i;
      continue;
    }
    const gunichar c =
        g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // One byte at a time, so that the next valid character starts afresh.
      append_byte(out, byte);
      ++i;
      continue;
    }
    const auto length = static_cast<std::size_t>(g_unichar_to_utf8(c, nullptr));
    if (needs_escape(c, escapes))
      append_code_point(out, c);
    else
      out.append(text.substr(i, length));
    i += length;
  }
}

}  // namespace

std::string quote_path(std::string_view path) {
  std::string out = "\"";
  append_escaped(out, path, PATH_ESCAPES);
  out += '"';
  return out;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, TEXT_ESCAPES);
  return out;
}

std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, TERMINAL_ESCAPES);
  return out;
}

}  // namespace glyphmark
