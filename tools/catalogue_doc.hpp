#pragma once
// Catalogue documents for tests and demonstrations: a small one from families
// the caller describes, and a large deterministic one shaped like the service's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glyphmark::testing {

// One family as the document gives it; `files` keeps the document's order.
struct CatalogueFamily {
  std::string family;
  std::string category = "sans-serif";
  std::vector<std::string> variants = {};
  std::vector<std::string> subsets = {"latin"};
  std::string version = "v1";
  std::optional<std::string> modified = std::nullopt;
  std::vector<std::pair<std::string, std::string>> files = {};  // variant, address
};

// A family whose variants are the names of its files, in their order.
CatalogueFamily catalogue_family(std::string family, std::string category,
                                 std::vector<std::pair<std::string, std::string>> files);

// The service's name of a style: "regular", "italic", "700", "700italic".
std::string variant_name(std::string_view weight, bool italic);

// The folder that the service's file addresses put a family under: its name
// lower-cased, without spaces ("Open Sans" -> "opensans").
std::string family_folder(std::string_view family);

// A JSON string literal holding `text`.
std::string json_quote(std::string_view text);

// A document holding only the members the program reads, "modified" where set.
std::string small_catalogue_json(const std::vector<CatalogueFamily>& families);

// `count` made-up families, the same on every call: distinct names, the five
// categories, variants from "regular" alone to all eighteen weights and italics,
// and file addresses under `file_base` ("http://127.0.0.1:PORT").
std::vector<CatalogueFamily> realistic_families(std::size_t count, std::string_view file_base);

// The document laid out as the service writes it, with the members the
// program does not know: "lastModified" and "menu" for every family, "axes"
// for some.
std::string realistic_catalogue_json(const std::vector<CatalogueFamily>& families);

// About 1,900 families make a document of the real one's size (1.5–2 MB).
std::string realistic_catalogue_json(std::size_t count,
                                     std::string_view file_base = "http://127.0.0.1");

}  // namespace glyphmark::testing
