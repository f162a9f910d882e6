// Installing a family's files in the font directory.

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/quote.hpp"
#include "catalogue/fonts.hpp"
#include "net/http.hpp"
#include "net/proxy_per_action.hpp"
#include "store/dirs.hpp"
#include "store/font_check.hpp"
#include "store/font_faces.hpp"
#include "store/pending_file.hpp"

namespace glyphmark {

namespace {

// Bodies go through a buffer of this size; a whole file is never in memory.
constexpr std::size_t COPY_BUFFER_SIZE = 8 * 1024;
// Far above the largest real font file (tens of MB), low enough that a
// server cannot fill the disk under a font's name.
constexpr std::size_t MAX_FONT_FILE_SIZE = 128 * 1024 * 1024;
constexpr std::string_view MAX_FONT_FILE_SIZE_TEXT = "128 MiB";
// Written data is handed to the disk in steps of this size while the body
// still arrives, so that the fsync before the file takes its name waits for
// little more than the last step.
constexpr std::size_t WRITEBACK_STEP = 1024 * 1024;

// Only an answer that carries the whole file is stored: an error page, or
// part of a font (206), under the font's name would leave a broken file that
// still counts the family as installed. 203 is a whole answer that a proxy
// transformed.
bool is_whole_answer(long status) {
  return status == 200 || status == 203;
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

// "… with a body that is not a font file (text/html)", then why, if known.
Error not_a_font(const http::Response& response, std::string_view what, std::string_view why = {}) {
  std::string cause = answer_of(response) + " with a body that is not " + std::string(what);
  if (!response.content_type().empty()) cause += " (" + response.content_type() + ")";
  if (!why.empty()) cause += ": " + std::string(why);
  return Error("failed to fetch font file", Error(std::move(cause)));
}

Error too_large(const http::Response& response) {
  return Error("failed to fetch font file",
               Error(answer_of(response) + " with a body over " +
                     std::string(MAX_FONT_FILE_SIZE_TEXT) + ", the limit for a font file"));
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

// Starts writing out one step of the file without waiting for it. Only a
// hint: the fsync at the end reports any error.
void start_writeback(int fd, std::size_t step_start) {
  ::sync_file_range(fd, static_cast<off_t>(step_start), static_cast<off_t>(WRITEBACK_STEP),
                    SYNC_FILE_RANGE_WRITE);
}

// Copies the whole body, as long as it starts like a font and stays within
// the limit; anything else counts as not fetched. Gives the body's size.
Result<std::size_t> copy_body(http::Response& response, int fd) {
  char buffer[COPY_BUFFER_SIZE];
  std::string head;  // the first bytes, until there are enough to judge
  std::size_t total = 0;
  for (;;) {
    auto got = response.read(buffer, sizeof buffer);
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    if (head.size() < FONT_SIGNATURE_SIZE) {
      head.append(buffer, std::min(*got, FONT_SIGNATURE_SIZE - head.size()));
      if (head.size() == FONT_SIGNATURE_SIZE && !is_font_signature(head))
        return not_a_font(response, "a font file");
    }
    if (*got > MAX_FONT_FILE_SIZE - total) return too_large(response);
    if (auto written = write_all(fd, buffer, *got); !written) return std::move(written).error();
    const std::size_t before = total;
    total += *got;
    if (total / WRITEBACK_STEP > before / WRITEBACK_STEP)
      start_writeback(fd, (total / WRITEBACK_STEP - 1) * WRITEBACK_STEP);
  }
  if (total == 0) return empty_body(response);
  if (head.size() < FONT_SIGNATURE_SIZE) return not_a_font(response, "a font file");
  return total;
}

// The written file's bytes, read through a mapping: a font's directories may
// lie anywhere in it, and it may be far too large to hold.
class MappedFile {
 public:
  static Result<MappedFile> of(int fd, std::size_t size) {
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (bytes == MAP_FAILED) return Error::from_errno(errno);
    return MappedFile(bytes, size);
  }
  MappedFile(MappedFile&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(other.size_) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (bytes_) ::munmap(bytes_, size_);
  }

  std::string_view bytes() const { return {static_cast<const char*>(bytes_), size_}; }

 private:
  MappedFile(void* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  void* bytes_;
  std::size_t size_;
};

// The cheap check of the directories first: it keeps what is plainly no
// font, however large its directories claim to be, away from fontconfig.
Result<void> check_whole_font(const http::Response& response, const PendingFile& pending,
                              std::size_t size) {
  {
    auto file = MappedFile::of(pending.fd(), size);
    if (!file) return std::move(file).error();
    if (auto problem = font_file_problem(file->bytes()))
      return not_a_font(response, "a whole font file", *problem);
  }
  if (!reads_a_face(pending.readable_path()))
    return not_a_font(response, "a whole font file", "fontconfig finds no face in it");
  return success();
}

// Writes the body beside `path` and puts it in place only once it is whole,
// and a font, so `path` holds either its old content or the complete new one.
Result<void> store(http::Response& response, const std::string& path) {
  auto file = PendingFile::open(path);
  if (!file) return std::move(file).error();
  auto size = copy_body(response, file->fd());
  if (!size) return std::move(size).error();
  if (auto checked = check_whole_font(response, *file, *size); !checked) return checked;
  return file->commit();
}

Result<void> fetch(const std::string& address, const std::string& path,
                   const http::Options& options) {
  auto response = http::get(address, options);
  if (!response) return Error("failed to fetch font file", std::move(response).error());
  if (!is_whole_answer(response->status())) return unsuccessful_status(*response);
  return store(*response, path);
}

// Temporary files of ours that a killed install left behind carry the name
// of a file of some family in the catalogue.
void sweep_stale_temporaries(const std::string& dir, const FontsList& catalogue) {
  std::optional<std::unordered_set<std::string>> bases;  // made only when needed
  remove_stale_temporaries(dir, [&](std::string_view base) {
    if (!bases) {
      bases.emplace();
      for (const Font& font : catalogue.items)
        for (const auto [variant, address] : font.files)
          bases->insert(temporary_base(get_font_path(dir, font.family, variant, address)));
    }
    return bases->contains(std::string(base));
  });
}

}  // namespace

Result<void> FontsList::download(std::string& progress, std::string_view family,
                                 const http::Options& options) const {
  auto dir = font_cache();
  if (!dir) return Error("error getting font directory", std::move(dir).error());
  if (auto created = recursively_create(*dir); !created) return created;
  const Font* font = get_family(family);
  if (!font) return Error("font family not found in font list");
  sweep_stale_temporaries(*dir, *this);

  http::Options for_the_family = options;
  for_the_family.find_proxy = http::asking_once_per_origin(options.find_proxy);
  for (const auto [variant, address] : font->files) {
    const std::string path = get_font_path(*dir, family, variant, address);
    progress += "Installing '" + quote_path(path) + "'\n";
    if (auto fetched = fetch(std::string(address), path, for_the_family); !fetched) return fetched;
  }
  return success();
}

}  // namespace glyphmark
