/*
 * Maps variants to addresses in insertion order, with the characters in one string and two end
 * offsets per entry. Entry i has its variant as piece 2i and its address as piece 2i + 1, so ends_
 * grows and shrinks by two. Lookups scan from the front, and index_of answers size() when nothing
 * matches.
 */
#include "font_files.hpp"

namespace glyphmark {

FontFiles::FontFiles(std::initializer_list<value_type> entries) {
  for (const auto& [variant, address] : entries) insert_or_assign(variant, address);
}

// Neither view may point into this object's own text, which is edited before both are copied.
void FontFiles::insert_or_assign(std::string_view variant, std::string_view address) {
  if (const std::size_t index = index_of(variant); index < size()) {
    // Rare: the earlier entry goes, and the later one is added at the end.
    const std::uint32_t begin = index == 0 ? 0 : ends_[2 * index - 1];
    // With a→xy and b→z the ends are 1, 3, 4, 5. Assigning a again removes 3 characters from 0 and
    // leaves 1, 2 for b.
    const std::uint32_t length = ends_[2 * index + 1] - begin;
    text_.erase(begin, length);
    ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(2 * index),
                ends_.begin() + static_cast<std::ptrdiff_t>(2 * index + 2));
    for (std::size_t i = 2 * index; i < ends_.size(); ++i) ends_[i] -= length;
  }
  text_ += variant;
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  text_ += address;
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void FontFiles::clear() {
  text_.clear();
  ends_.clear();
}

std::optional<std::string_view> FontFiles::find(std::string_view variant) const {
  const std::size_t index = index_of(variant);
  if (index == size()) return std::nullopt;
  return piece(2 * index + 1);
}

bool operator==(const FontFiles& one, const FontFiles& other) {
  if (one.size() != other.size()) return false;
  // Order does not count: variants are unique and the sizes equal, so finding each entry of one in
  // the other is enough.
  for (const auto& [variant, address] : one) {
    const std::size_t index = other.index_of(variant);
    if (index == other.size() || other.piece(2 * index + 1) != address) return false;
  }
  return true;
}

FontFiles::value_type FontFiles::entry(std::size_t index) const {
  return {piece(2 * index), piece(2 * index + 1)};
}

std::size_t FontFiles::index_of(std::string_view variant) const {
  for (std::size_t index = 0; index < size(); ++index) {
    if (piece(2 * index) == variant) return index;
  }
  return size();
}

std::string_view FontFiles::piece(std::size_t index) const {
  const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

}  // namespace glyphmark
