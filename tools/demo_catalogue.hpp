#pragma once
// The offline demo catalogue: real families whose files Debian's font packages
// install, read from a manifest, or a large made-up one for load tests, each
// in the four orders the service offers.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "catalogue_doc.hpp"

namespace glyphmark::demo {

// The query words of the orders, in the order of `DemoCatalogue::orders`.
inline constexpr std::array<const char*, 4> ORDER_WORDS = {"alpha", "date", "popularity",
                                                           "trending"};

struct DemoCatalogue {
  // Addresses point at the server's own base URL.
  std::vector<testing::CatalogueFamily> families;
  // Per order of ORDER_WORDS, the indexes of `families` in that order.
  std::array<std::vector<std::size_t>, 4> orders;
  // Request path of each font address -> the local file it serves.
  std::map<std::string, std::string> files;
  // Families, and styles of families, that the manifest names and this
  // machine has no file of, and why.
  std::vector<std::string> skipped;
};

// The families of the manifest at `path`, with addresses under `base_url`
// ("http://127.0.0.1:PORT"). A style whose file is missing is skipped, and a
// family that has none of its files here.
Result<DemoCatalogue> load_manifest(const std::string& path, const std::string& base_url);

// `count` made-up families (the test catalogue's generator); every file
// serves one of the real files of `real`, so previews still show a typeface.
DemoCatalogue synthetic_catalogue(std::size_t count, const std::string& base_url,
                                  const DemoCatalogue& real);

// The family of that name, or nullptr.
const testing::CatalogueFamily* find_family(const DemoCatalogue& catalogue,
                                            const std::string& name);

// The index in ORDER_WORDS of a query word, or nothing.
std::optional<std::size_t> order_index(const std::string& word);

// The catalogue's families in one order, as the service's document.
std::string catalogue_document(const DemoCatalogue& catalogue, std::size_t order);

// The family names in one order.
std::vector<std::string> family_names(const DemoCatalogue& catalogue, std::size_t order);

}  // namespace glyphmark::demo
