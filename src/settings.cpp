/*
 * Gathers the settings from environment variables and, for the API key alone, from an ini file as
 * well. A key variable that is set decides the matter: if its value is malformed, that is the
 * result and the file is not consulted. Failing to get a key does not stop the loading, since the
 * error is stored in the key's place and the remaining values are still read. The key errors name
 * where a key was looked for, not the text found there.
 */
#include "settings.hpp"

#include <stdlib.h>

#include <optional>

#include "dirs.hpp"
#include "glib_glue.hpp"

namespace glyphmark {

namespace {

constexpr const char* KEY_RULE = "it must be 39 letters, digits, \"_\" or \"-\"";
constexpr const char* KEY_GROUP = "Google Fonts";
constexpr const char* KEY_NAME = "api-key";

// An environment variable, with an empty value counting as unset.
std::optional<std::string> env(const char* name) {
  const char* value = getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// Testing for empty first keeps back() off an empty string, which a value of "/" alone leads to.
std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Empty only when XDG_CONFIG_HOME gives nothing and no home directory is known.
std::optional<std::string> settings_file() {
  if (auto config = env("XDG_CONFIG_HOME")) return join_path(*config, "glyphmark/settings.ini");
  auto home = home_directory();
  if (!home) return std::nullopt;
  return join_path(join_path(*home, ".config"), "glyphmark/settings.ini");
}

std::string where_the_key_goes(const std::string& file) {
  return "set GLYPHMARK_API_KEY, or " + std::string(KEY_NAME) + " in the [" + KEY_GROUP +
         "] group of " + file;
}

Error no_key(const std::string& file) {
  return Error("no API key: " + where_the_key_goes(file));
}

// GLib's messages about the content of a key file may quote the offending
// line, which can be the key itself; its file errors are only strerror texts.
Error unusable_file(const std::string& file, const GError& error) {
  std::string why = error.domain == G_FILE_ERROR
                        ? std::string("could not be read: ") + error.message
                        : "is malformed";
  return Error("no API key: " + where_the_key_goes(file),
               Error("the settings file " + file + " " + why));
}

Error malformed_key(const std::string& source) {
  return Error("the API key in " + source + " is malformed: " + KEY_RULE);
}

Result<std::string> checked(std::string key, const std::string& source) {
  if (is_valid_api_key(key)) return key;
  return malformed_key(source);
}

Result<std::string> key_from_file(const std::string& file) {
  GKeyFilePtr key_file(g_key_file_new());
  GErrorHolder error;
  if (!g_key_file_load_from_file(key_file.get(), file.c_str(), G_KEY_FILE_NONE, error)) {
    // A file that does not exist counts as a key not set, so it gets the plain message without a
    // cause.
    if (error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT)) return no_key(file);
    return unusable_file(file, *error);
  }
  // `error` can be used again here because a successful load leaves it unset, as GLib requires of
  // an error passed in.
  GCharPtr value(g_key_file_get_string(key_file.get(), KEY_GROUP, KEY_NAME, error));
  if (!value) {
    if (error.matches(G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND) ||
        error.matches(G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_GROUP_NOT_FOUND))
      return no_key(file);
    // Not UTF-8, or a bad escape: whatever it is, it is no key.
    return malformed_key(file);
  }
  return checked(value.get(), file);
}

Result<std::string> api_key() {
  if (auto key = env("GLYPHMARK_API_KEY")) return checked(std::move(*key), "GLYPHMARK_API_KEY");
  auto file = settings_file();
  // This path is only wording for the message; nothing opens it or expands the "~".
  if (!file) return no_key("~/.config/glyphmark/settings.ini");
  return key_from_file(*file);
}

}  // namespace

bool is_valid_api_key(std::string_view key) {
  if (key.size() != 39) return false;
  // "-" is allowed because the service's keys contain hyphens.
  for (char c : key) {
    // Explicit ranges keep the test independent of the locale, and a byte of a non-ASCII character
    // falls in none of them.
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

Settings load_settings() {
  Settings loaded;
  loaded.api_key = api_key();
  // An unset or empty variable leaves the member's initial value in place.
  if (auto url = env("GLYPHMARK_API_URL")) loaded.api_url = without_trailing_slashes(*url);
  if (auto url = env("GLYPHMARK_CSS_URL")) loaded.css_url = without_trailing_slashes(*url);
  if (auto bundle = env("CURL_CA_BUNDLE")) loaded.ca_bundle = *bundle;
  return loaded;
}

}  // namespace glyphmark
