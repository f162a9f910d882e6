/*
 * Builds the catalogue the demo offers, from a manifest of font files on this machine or from
 * made-up families that borrow those files. Both ways fill the same three things: the families, a
 * map from address path to local file, and four orders. An order is a list of indexes into
 * `families`, so the families must not be moved or removed once the orders are made. The lookups
 * at the end read a finished catalogue and write it out in a chosen order.
 */
#include "demo_catalogue.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>

namespace glyphmark::demo {

namespace {

// Positions in `orders`. Both loaders fill all four, and catalogue_document and family_names take
// the same numbers as their `order`.
constexpr std::size_t ALPHA = 0, DATE = 1, POPULARITY = 2, TRENDING = 3;

// What a manifest entry holds besides the document's own members.
struct Ranks {
  // Compared as text, so dates sort rightly when written year first, as in "2023-04-12".
  std::string added;
  int popularity = 0;
  int trending = 0;
};

bool is_file(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts as one.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string base_name(const std::string& path) {
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  return path.substr(path.rfind('/') + 1);
}

std::string text(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  return member != object.MemberEnd() && member->value.IsString() ? member->value.GetString() : "";
}

int rank(const rapidjson::Value& object, const char* key) {
  auto member = object.FindMember(key);
  // A rank that is absent or not an int becomes 0, which sorts ahead of rank 1.
  return member != object.MemberEnd() && member->value.IsInt() ? member->value.GetInt() : 0;
}

std::vector<std::size_t> sorted_indexes(std::size_t count,
                                        const std::function<bool(std::size_t, std::size_t)>& less) {
  std::vector<std::size_t> indexes(count);
  std::iota(indexes.begin(), indexes.end(), 0);
  // `less` is given indexes, not values. The sort is stable, so families that tie stay in the
  // order they were loaded.
  std::stable_sort(indexes.begin(), indexes.end(), less);
  return indexes;
}

std::vector<std::size_t> alphabetical(const std::vector<testing::CatalogueFamily>& families) {
  return sorted_indexes(families.size(), [&](std::size_t a, std::size_t b) {
    return families[a].family < families[b].family;
  });
}

// A file of the manifest: a path, or paths of which the first on this
// machine is taken (a package that ships other files in another release).
// The first path when none is here.
std::string local_file(const rapidjson::Value& listed) {
  if (listed.IsString()) return listed.GetString();
  if (!listed.IsArray() || listed.Empty()) return "";
  for (const auto& path : listed.GetArray()) {
    if (path.IsString() && is_file(path.GetString())) return path.GetString();
  }
  return listed[0].IsString() ? listed[0].GetString() : "";
}

// One family of the manifest with the styles whose files are here, or why it
// cannot be served at all. A style whose file is not here is left out and
// named in `missing`: a release may ship fewer styles of a family.
Result<testing::CatalogueFamily> manifest_family(const rapidjson::Value& entry,
                                                 const std::string& base_url,
                                                 std::map<std::string, std::string>& files,
                                                 std::vector<std::string>& missing) {
  testing::CatalogueFamily family;
  family.family = text(entry, "family");
  family.category = text(entry, "category");
  family.version = text(entry, "version");
  // Drops the default "latin", so an entry without subsets ends up with none.
  family.subsets.clear();
  auto subsets = entry.FindMember("subsets");
  if (subsets != entry.MemberEnd() && subsets->value.IsArray()) {
    for (const auto& subset : subsets->value.GetArray()) {
      if (subset.IsString()) family.subsets.emplace_back(subset.GetString());
    }
  }
  auto listed = entry.FindMember("files");
  if (family.family.empty() || listed == entry.MemberEnd() || !listed->value.IsObject())
    return Error("a manifest entry needs \"family\" and \"files\"");
  const std::string install = " is missing (install " + text(entry, "package") + ")";
  // Gathered apart from the caller's collections, so a family that is refused adds nothing to
  // `files` or `missing`.
  std::map<std::string, std::string> own_files;
  std::vector<std::string> own_missing;
  std::string first_missing;
  for (const auto& file : listed->value.GetObject()) {
    const std::string local = local_file(file.value);
    if (!is_file(local)) {
      own_missing.push_back(family.family + " " + file.name.GetString() + ": " + local + install);
      if (first_missing.empty()) first_missing = local;
      continue;
    }
    // The path a client asks for, such as "/s/opensans/v1/OpenSans.ttf". It is the key in `files`,
    // while the family's own address has `base_url` in front.
    const std::string path = "/s/" + testing::family_folder(family.family) + "/" + family.version +
                             "/" + base_name(local);
    family.variants.emplace_back(file.name.GetString());
    family.files.emplace_back(file.name.GetString(), base_url + path);
    own_files[path] = local;
  }
  // Refused only when files were listed and none is here; the error names the first one. With some
  // styles present the family is kept and the absent ones are reported.
  if (family.variants.empty() && !first_missing.empty())
    return Error(family.family + ": " + first_missing + install);
  files.merge(own_files);
  missing.insert(missing.end(), own_missing.begin(), own_missing.end());
  return family;
}

}  // namespace

Result<DemoCatalogue> load_manifest(const std::string& path, const std::string& base_url) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  // A file that could not be opened shows up here. An empty one gets past and is turned down by
  // the parser.
  if (!in) return Error("cannot read the manifest " + path);
  rapidjson::Document manifest;
  manifest.Parse(content.str().c_str());
  if (manifest.HasParseError()) {
    return Error("the manifest " + path +
                 " is not JSON: " + rapidjson::GetParseError_En(manifest.GetParseError()));
  }
  if (!manifest.IsObject() || !manifest.HasMember("families") || !manifest["families"].IsArray())
    return Error("the manifest " + path + " has no \"families\" array");

  DemoCatalogue catalogue;
  std::vector<Ranks> ranks;
  for (const auto& entry : manifest["families"].GetArray()) {
    if (!entry.IsObject()) continue;
    auto family = manifest_family(entry, base_url, catalogue.files, catalogue.skipped);
    if (!family) {
      catalogue.skipped.push_back(family.error().message());
      continue;
    }
    // `families` and `ranks` grow together, so ranks[i] belongs to families[i]; the sorts below
    // depend on that. A skipped entry must add to neither.
    catalogue.families.push_back(std::move(family).value());
    ranks.push_back({text(entry, "added"), rank(entry, "popularity"), rank(entry, "trending")});
  }

  const auto& families = catalogue.families;
  const std::size_t count = families.size();
  catalogue.orders[ALPHA] = alphabetical(families);
  // Newest first, and by name among families added on the same date.
  catalogue.orders[DATE] = sorted_indexes(count, [&](std::size_t a, std::size_t b) {
    if (ranks[a].added != ranks[b].added) return ranks[a].added > ranks[b].added;
    return families[a].family < families[b].family;
  });
  // Lowest number first, so rank 1 comes before rank 2.
  catalogue.orders[POPULARITY] = sorted_indexes(count, [&](std::size_t a, std::size_t b) {
    return ranks[a].popularity < ranks[b].popularity;
  });
  catalogue.orders[TRENDING] = sorted_indexes(
      count, [&](std::size_t a, std::size_t b) { return ranks[a].trending < ranks[b].trending; });
  return catalogue;
}

DemoCatalogue synthetic_catalogue(std::size_t count, const std::string& base_url,
                                  const DemoCatalogue& real) {
  DemoCatalogue catalogue;
  catalogue.families = testing::realistic_families(count, base_url);
  std::vector<std::string> real_files;
  for (const auto& [path, local] : real.files) real_files.push_back(local);
  std::size_t next = 0;
  for (const auto& family : catalogue.families) {
    for (const auto& [variant, address] : family.files) {
      // Without real files the families are still listed, but no path leads to a file.
      if (real_files.empty()) break;
      // Cutting off `base_url` leaves the same "/s/..." form of key that load_manifest uses. The
      // real files are dealt out in turn: with three of them, the fourth address gets the first
      // again.
      catalogue.files[address.substr(base_url.size())] = real_files[next++ % real_files.size()];
    }
  }

  catalogue.orders[ALPHA] = alphabetical(catalogue.families);
  // Made-up families were "added" in the order they were made, newest last.
  catalogue.orders[DATE] =
      sorted_indexes(count, [](std::size_t a, std::size_t b) { return a > b; });
  catalogue.orders[POPULARITY] =
      sorted_indexes(count, [](std::size_t a, std::size_t b) { return a < b; });
  // A fixed scramble stands in for what is in fashion.
  auto scrambled = [](std::size_t i) { return (i * 2654435761u) % 4294967291u; };
  // Indexes 0, 1 and 2 get the keys 0, 2654435761 and 1013904231 with a 64-bit size_t, so three
  // families come out as 0, 2, 1. The order is the same on every run.
  catalogue.orders[TRENDING] = sorted_indexes(
      count, [&](std::size_t a, std::size_t b) { return scrambled(a) < scrambled(b); });
  return catalogue;
}

// The name must match exactly, case included. The pointer leads into `catalogue.families`, so it
// lasts only as long as that vector is alive and unchanged; null means no such family.
const testing::CatalogueFamily* find_family(const DemoCatalogue& catalogue,
                                            const std::string& name) {
  for (const auto& family : catalogue.families) {
    if (family.family == name) return &family;
  }
  return nullptr;
}

std::optional<std::size_t> order_index(const std::string& word) {
  for (std::size_t i = 0; i < ORDER_WORDS.size(); ++i) {
    if (word == ORDER_WORDS[i]) return i;
  }
  return std::nullopt;
}

std::string catalogue_document(const DemoCatalogue& catalogue, std::size_t order) {
  std::vector<testing::CatalogueFamily> ordered;
  // `at` throws std::out_of_range for an order that does not exist. The families are copied, so
  // the catalogue keeps its own arrangement.
  for (std::size_t index : catalogue.orders.at(order)) ordered.push_back(catalogue.families[index]);
  // "lastModified" is made from the place in this list, so one family can carry different dates in
  // different orders.
  return testing::realistic_catalogue_json(ordered);
}

std::vector<std::string> family_names(const DemoCatalogue& catalogue, std::size_t order) {
  std::vector<std::string> names;
  // Walks the same index list as catalogue_document, so the names match the items of that document
  // one for one.
  for (std::size_t index : catalogue.orders.at(order))
    names.push_back(catalogue.families[index].family);
  return names;
}

}  // namespace glyphmark::demo
