#include "service/settings.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/glib_glue.hpp"
#include "net/proxy_secrets.hpp"
#include "store/dirs.hpp"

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

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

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
// line, which can be the key itself; so only the file's name is given.
Error unusable_file(const std::string& file, const std::string& why) {
  return Error("no API key: " + where_the_key_goes(file),
               Error("the settings file " + file + " " + why));
}

Error malformed_key(const std::string& source) {
  return Error("the API key in " + source + " is malformed: " + KEY_RULE);
}

// White space around a pasted key is never part of it.
std::string trimmed(std::string_view text) {
  constexpr const char* SPACE = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(SPACE) - first + 1));
}

Result<std::string> checked(std::string_view value, const std::string& source) {
  std::string key = trimmed(value);
  if (is_valid_api_key(key)) return key;
  return malformed_key(source);
}

// A settings file is a few lines; anything larger is not one, and would be
// read whole before GLib parses it.
constexpr std::size_t MAX_FILE_SIZE = 64 * 1024;
constexpr const char* MAX_FILE_SIZE_TEXT = "64 KiB";

// What a path names that is not a regular file, in words.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The whole file: an error with the errno of a failure, or one that says why
// the file is no settings file. Opened without blocking, so that a FIFO with
// no writer cannot stop the start.
Result<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Error::from_errno(errno);
  FreeablePtr<FILE, std::fclose> in(::fdopen(fd, "rb"));
  if (!in) {
    const int error = errno;
    ::close(fd);
    return Error::from_errno(error);
  }
  struct stat info = {};
  if (::fstat(fd, &info) != 0) return Error::from_errno(errno);
  if (!S_ISREG(info.st_mode))
    return Error(std::string("is ") + kind_of(info.st_mode) + ", not a regular file");
  const Error too_large("is over " + std::string(MAX_FILE_SIZE_TEXT) +
                        ", the limit for a settings file");
  if (static_cast<std::uintmax_t>(info.st_size) > MAX_FILE_SIZE) return too_large;
  // The size may change after fstat, and some files claim none.
  std::string text;
  char block[4096];
  while (std::size_t got = std::fread(block, 1, sizeof block, in.get())) {
    text.append(block, got);
    if (text.size() > MAX_FILE_SIZE) return too_large;
  }
  if (std::ferror(in.get())) return Error::from_errno(errno);
  return text;
}

// Editors on other systems save a byte-order mark and CRLF line ends, which
// GLib would read as part of the first group's name and of each value.
std::string without_bom_and_crs(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::string lf;
  lf.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    lf += text[i];
  }
  return lf;
}

Result<std::string> key_from_file(const std::string& file) {
  Result<std::string> text = read_file(file);
  if (!text) {
    const int error = text.error().errno_value();
    if (error == ENOENT) return no_key(file);
    if (error == 0) return unusable_file(file, text.error().message());
    return unusable_file(file, "could not be read: " + text.error().message());
  }
  const std::string content = without_bom_and_crs(std::move(text).value());
  GKeyFilePtr key_file(g_key_file_new());
  GErrorHolder error;
  if (!g_key_file_load_from_data(key_file.get(), content.data(), content.size(), G_KEY_FILE_NONE,
                                 error))
    return unusable_file(file, "is malformed");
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
  if (auto key = env("GLYPHMARK_API_KEY")) return checked(*key, "GLYPHMARK_API_KEY");
  auto file = settings_file();
  if (!file) return no_key("~/.config/glyphmark/settings.ini");
  return key_from_file(*file);
}

std::vector<std::string> environment_proxy_secrets() {
  std::vector<std::string> secrets;
  for (const char* name : PROXY_VARIABLES) {
    if (auto proxy = env(name)) {
      for (std::string& secret : proxy_secrets(*proxy)) secrets.push_back(std::move(secret));
    }
  }
  return secrets;
}

}  // namespace

bool is_valid_api_key(std::string_view key) {
  if (key.size() != 39) return false;
  // "-" is allowed because the service's keys contain hyphens.
  for (char c : key) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

Settings load_settings() {
  Settings loaded;
  loaded.api_key = api_key();
  if (auto url = env("GLYPHMARK_API_URL")) loaded.api_url = without_trailing_slashes(*url);
  if (auto url = env("GLYPHMARK_CSS_URL")) loaded.css_url = without_trailing_slashes(*url);
  if (auto bundle = env("CURL_CA_BUNDLE")) loaded.ca_bundle = *bundle;
  loaded.proxy_secrets = environment_proxy_secrets();
  return loaded;
}

}  // namespace glyphmark
