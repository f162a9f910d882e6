#pragma once
// The catalogue: every family that the web-font list offers, in the order the
// service gave, and the operations on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "catalogue/font_files.hpp"
#include "catalogue/text_list.hpp"
#include "net/http.hpp"

namespace glyphmark {

// The four orders of the catalogue, with their fixed numbers.
enum class Sorting : std::uint8_t { Alpha = 0, Date = 1, Popularity = 2, Trending = 3 };

struct Font {
  std::string kind;
  std::string family;
  std::string category;
  TextList variants;
  TextList subsets;
  std::string version;
  std::optional<std::string> modified;
  // Variant name to the address of its font file; nothing may depend on
  // the order of iteration.
  FontFiles files;
};

struct FontsList {
  std::string kind;
  std::vector<Font> items;

  // The first family whose name equals `family` byte for byte, or nullptr.
  // Valid until the list is replaced.
  const Font* get_family(std::string_view family) const;

  // Each distinct category once, in the order of first occurrence.
  std::vector<std::string> get_categories() const;

  // Fetches every file of the family into the font directory, appending one
  // "Installing '…'" line per file to `progress`. A file is written to a
  // hidden temporary name and renamed into place only when complete. An
  // answer other than 2xx fails the install, since storing the error page as
  // the font would leave a broken file and report the family installed.
  // Defined in install.cpp.
  Result<void> download(std::string& progress, std::string_view family,
                        const http::Options& options) const;

  // Deletes every file of the family, appending "Removing '…'" per file and
  // "Unable to remove '…': …" per file that could not be deleted. Defined in
  // remove.cpp.
  Result<void> remove(std::string& progress, std::string_view family) const;
};

}  // namespace glyphmark
