/*
 * Puts a filter before GLib's default log writer: a line's fields are copied, the message in the
 * copy is rewritten without the secrets, and the default writer gets that copy.
 */
#include "log_writer.hpp"

#include <glib.h>

#include <cstring>
#include <string_view>

#include "net/proxy_secrets.hpp"

namespace glyphmark {

namespace {

using Secrets = std::vector<std::string>;

// A negative length means the value is null-terminated; otherwise it counts bytes that need not
// end in a null.
std::string_view text_of(const GLogField& field) {
  const char* value = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string_view(value)
                          : std::string_view(value, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write_without_secrets(GLogLevelFlags level, const GLogField* fields, gsize count,
                                       gpointer secrets) noexcept {
  try {
    std::vector<GLogField> hidden(fields, fields + count);
    // Declared outside the loop because the replaced field points into it until the default writer
    // returns.
    std::string message;
    for (GLogField& field : hidden) {
      if (std::strcmp(field.key, "MESSAGE") != 0 || !field.value) continue;
      message = without_secrets(text_of(field), *static_cast<const Secrets*>(secrets));
      field.value = message.c_str();
      field.length = -1;
    }
    return g_log_writer_default(level, hidden.data(), hidden.size(), nullptr);
  } catch (...) {
    // Better no line than one that may show a password.
    return G_LOG_WRITER_UNHANDLED;
  }
}

void delete_secrets(gpointer secrets) noexcept {
  delete static_cast<Secrets*>(secrets);
}

}  // namespace

void hide_secrets_in_glib_log(std::vector<std::string> secrets) {
  // The list is copied to the heap because the writer reads it long after this call returns.
  g_log_set_writer_func(write_without_secrets, new Secrets(std::move(secrets)), delete_secrets);
}

}  // namespace glyphmark
