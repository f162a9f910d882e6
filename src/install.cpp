// Installing and removing a family's files in the font directory.

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <string>

#include "dirs.hpp"
#include "fonts.hpp"
#include "http.hpp"
#include "quote.hpp"

namespace glyphmark {

namespace {

// Bodies go through a buffer of this size; a whole file is never in memory.
constexpr std::size_t COPY_BUFFER_SIZE = 8 * 1024;

// Room left for the temporary suffix within the usual 255-byte name limit.
constexpr std::size_t TEMP_BASE_MAX = 240;

Result<std::string> font_directory() {
  auto dir = font_cache();
  if (!dir) return Error("error getting font directory", std::move(dir).error());
  return dir;
}

void append_line(std::string& progress, const char* verb, const std::string& path) {
  progress += verb;
  progress += " '" + quote_path(path) + "'\n";
}

// Anything but a 2xx answer is a failure: an error page stored under the font's
// name would leave a broken file that still counts the family as installed.
bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// "server answered 404 Not Found": which answer it was, since the body (an
// error page) is not kept.
std::string answer_of(const http::Response& response) {
  std::string answer = "server answered " + std::to_string(response.status());
  if (!response.reason().empty()) answer += " " + response.reason();
  return answer;
}

Error unsuccessful_status(const http::Response& response) {
  return Error("failed to fetch font file", Error(answer_of(response)));
}

Error empty_body(const http::Response& response) {
  return Error("failed to fetch font file", Error(answer_of(response) + " with an empty body"));
}

// A hidden name beside `path` for the file while it is written; fontconfig
// skips names that start with ".". The pattern's X's are for g_mkstemp.
std::string temp_pattern(const std::string& path) {
  const std::size_t slash = path.rfind('/') + 1;  // npos + 1 == 0 without a "/"
  const std::string base = path.substr(slash, TEMP_BASE_MAX);
  return path.substr(0, slash) + "." + base + ".XXXXXX";
}

Result<void> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return success();
}

// Copies the whole body; an empty one is no font and counts as not fetched.
Result<void> copy_body(http::Response& response, int fd) {
  char buffer[COPY_BUFFER_SIZE];
  std::size_t total = 0;
  for (;;) {
    auto got = response.read(buffer, sizeof buffer);
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    if (auto written = write_all(fd, buffer, *got); !written) return written;
    total += *got;
  }
  if (total == 0) return empty_body(response);
  if (::fsync(fd) != 0) return Error::from_errno(errno);
  return success();
}

// Writes the body to a temporary file and renames it onto `path` only once it
// is whole, so `path` holds either its old content or the complete new one.
Result<void> store(http::Response& response, const std::string& path) {
  std::string temp = temp_pattern(path);
  // Created with 0666 so that the umask gives the mode a plain create would.
  const int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Error::from_errno(errno);
  Result<void> stored = copy_body(response, fd);
  if (::close(fd) != 0 && stored) stored = Error::from_errno(errno);
  if (stored && ::rename(temp.c_str(), path.c_str()) != 0) stored = Error::from_errno(errno);
  if (!stored) ::unlink(temp.c_str());
  return stored;
}

Result<void> fetch(const std::string& address, const std::string& path) {
  auto response = http::get(address);
  if (!response) return Error("failed to fetch font file", std::move(response).error());
  if (!is_success(response->status())) return unsuccessful_status(*response);
  return store(*response, path);
}

}  // namespace

Result<void> FontsList::download(std::string& progress, std::string_view family) const {
  auto dir = font_directory();
  if (!dir) return std::move(dir).error();
  if (auto created = recursively_create(*dir); !created) return created;
  const Font* font = get_family(family);
  if (!font) return Error("font family not found in font list");

  for (const auto& [variant, address] : font->files) {
    const std::string path = get_font_path(*dir, family, variant, address);
    append_line(progress, "Installing", path);
    if (auto fetched = fetch(address, path); !fetched) return fetched;
  }
  return success();
}

Result<void> FontsList::remove(std::string& progress, std::string_view family) const {
  auto dir = font_directory();
  if (!dir) return std::move(dir).error();
  const Font* font = get_family(family);
  if (!font) return Error("font family not found in font list");

  for (const auto& [variant, address] : font->files) {
    const std::string path = get_font_path(*dir, family, variant, address);
    append_line(progress, "Removing", path);
    if (::unlink(path.c_str()) != 0) {
      // Taken at once: building the line below may allocate and change errno.
      const Error failure = Error::from_errno(errno);
      progress += "Unable to remove '" + quote_path(path) + "': " + failure.message() + "\n";
    }
  }
  return success();
}

}  // namespace glyphmark
