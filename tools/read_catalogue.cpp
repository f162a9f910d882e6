// Reads a catalogue document from standard input with the program's own
// reader, as it arrives, and prints how many families it holds, or the
// reader's message with status 1: for a document saved by hand, and for
// measuring what reading a given document costs.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/quote.hpp"
#include "catalogue/fonts_json.hpp"

int main() {
  using namespace glyphmark;
  const ByteSource standard_input = [](char* buffer, std::size_t size) -> Result<std::size_t> {
    for (;;) {
      const ssize_t count = ::read(STDIN_FILENO, buffer, size);
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) return Error(std::strerror(errno));
    }
  };
  const Result<FontsList> list = read_fonts_list(standard_input);
  if (!list) {
    std::fprintf(stderr, "read_catalogue: %s\n", terminal_safe(list.error().message()).c_str());
    return 1;
  }
  std::printf("%zu families\n", list->items.size());
  return 0;
}
