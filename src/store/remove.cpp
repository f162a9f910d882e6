// Removing a family's files from the font directory.

#include <errno.h>
#include <unistd.h>

#include <string>

#include "base/quote.hpp"
#include "catalogue/fonts.hpp"
#include "store/dirs.hpp"

namespace glyphmark {

Result<void> FontsList::remove(std::string& progress, std::string_view family) const {
  auto dir = font_cache();
  if (!dir) return Error("error getting font directory", std::move(dir).error());
  const Font* font = get_family(family);
  if (!font) return Error("font family not found in font list");

  for (const auto [variant, address] : font->files) {
    const std::string path = get_font_path(*dir, family, variant, address);
    progress += "Removing '" + quote_path(path) + "'\n";
    if (::unlink(path.c_str()) != 0) {
      // Taken at once: building the line below may allocate and change errno.
      const Error failure = Error::from_errno(errno);
      progress += "Unable to remove '" + quote_path(path) + "': " + failure.message() + "\n";
    }
  }
  return success();
}

}  // namespace glyphmark
