#include "catalogue/font_files.hpp"

#include <cstring>

namespace glyphmark {

FontFiles::FontFiles(std::initializer_list<value_type> entries) {
  for (const auto& [variant, address] : entries) insert_or_assign(variant, address);
}

void FontFiles::insert_or_assign(std::string_view variant, std::string_view address) {
  if (const std::size_t index = index_of(variant); index < size()) {
    // Rare: the earlier entry goes, and the later one is added at the end.
    TextList rest;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (i / 2 != index) rest.push_back(texts_[i]);
    }
    texts_ = std::move(rest);
  }
  texts_.push_back(variant);
  texts_.push_back(address);
}

std::optional<std::string_view> FontFiles::find(std::string_view variant) const {
  const std::size_t index = index_of(variant);
  if (index == size()) return std::nullopt;
  return texts_[2 * index + 1];
}

bool operator==(const FontFiles& one, const FontFiles& other) {
  if (one.size() != other.size()) return false;
  for (const auto [variant, address] : one) {
    if (other.find(variant) != address) return false;
  }
  return true;
}

namespace {

// Lengths and first bytes tell most names apart before any comparison, which
// matters to a family of hundreds of files, each name compared with those
// before it.
bool same_name(std::string_view one, std::string_view other) {
  return one.size() == other.size() &&
         (one.empty() ||
          (one[0] == other[0] && std::memcmp(one.data(), other.data(), one.size()) == 0));
}

}  // namespace

std::size_t FontFiles::index_of(std::string_view variant) const {
  for (std::size_t index = 0; index < size(); ++index) {
    if (same_name(texts_[2 * index], variant)) return index;
  }
  return size();
}

void FontFilesBuilder::address(std::string_view address) {
  const std::size_t last = texts_.size() - 1;
  const std::string_view name = texts_[last];
  for (std::size_t earlier = 0; earlier < last; earlier += 2) {
    // Rare: a repeated name.
    if (same_name(texts_[earlier], name)) {
      texts_.erase(earlier, 2);
      break;
    }
  }
  texts_.add(address);
}

FontFiles FontFilesBuilder::build() const {
  FontFiles files;
  files.texts_ = texts_.build();
  return files;
}

}  // namespace glyphmark
