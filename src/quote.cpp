#include "quote.hpp"

#include <glib.h>

#include <cstdio>

namespace glyphmark {

namespace {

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

void append_ascii(std::string& out, char c) {
  switch (c) {
    case '"':
    case '\'':
    case '\\':
      out += '\\';
      out += c;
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

bool needs_escape(gunichar c) {
  return !g_unichar_isprint(c) || g_unichar_ismark(c);
}

}  // namespace

std::string quote_path(std::string_view path) {
  std::string out = "\"";
  for (std::size_t i = 0; i < path.size();) {
    const unsigned char byte = path[i];
    if (byte < 0x80) {
      append_ascii(out, path[i]);
      ++i;
      continue;
    }
    const gunichar c = g_utf8_get_char_validated(path.data() + i, path.size() - i);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // One byte at a time, so that the next valid character starts afresh.
      append_byte(out, byte);
      ++i;
      continue;
    }
    const std::size_t length = g_unichar_to_utf8(c, nullptr);
    if (needs_escape(c))
      append_code_point(out, c);
    else
      out.append(path.substr(i, length));
    i += length;
  }
  out += '"';
  return out;
}

}  // namespace glyphmark
