#include "catalogue/font_files.hpp"

#include <cstring>

namespace glyphmark {

FontFiles::FontFiles(std::initializer_list<value_type> entries) {
  for (const auto& [variant, address] : entries) insert_or_assign(variant, address);
}

void FontFiles::insert_or_assign(std::string_view variant, std::string_view address) {
  if (const std::size_t index = index_of(variant); index < size()) {
    // Rare: the earlier entry goes, and the later one is added at the end.
    FontFiles rest;
    for (std::size_t i = 0; i < size(); ++i) {
      if (i != index) rest.append(piece(2 * i), piece(2 * i + 1));
    }
    *this = std::move(rest);
  }
  append(variant, address);
}

// The text grows in the middle of the block, before the table of ends, which
// moves along.
void FontFiles::append(std::string_view variant, std::string_view address) {
  const std::size_t text = text_size();
  const std::size_t table = block_.size() - text;
  const std::size_t added = variant.size() + address.size();
  block_.resize(block_.size() + added + 2 * sizeof(End));
  char* const data = block_.data();
  std::memmove(data + text + added, data + text, table);
  std::memcpy(data + text, variant.data(), variant.size());
  std::memcpy(data + text + variant.size(), address.data(), address.size());
  const End ends[2] = {static_cast<End>(text + variant.size()), static_cast<End>(text + added)};
  std::memcpy(data + text + added + table, ends, sizeof ends);
  ++count_;
}

void FontFiles::clear() {
  block_.clear();
  count_ = 0;
}

std::optional<std::string_view> FontFiles::find(std::string_view variant) const {
  const std::size_t index = index_of(variant);
  if (index == size()) return std::nullopt;
  return piece(2 * index + 1);
}

bool operator==(const FontFiles& one, const FontFiles& other) {
  if (one.size() != other.size()) return false;
  for (const auto [variant, address] : one) {
    const std::size_t index = other.index_of(variant);
    if (index == other.size() || other.piece(2 * index + 1) != address) return false;
  }
  return true;
}

FontFiles::value_type FontFiles::entry(std::size_t index) const {
  return {piece(2 * index), piece(2 * index + 1)};
}

// Lengths and first bytes tell most names apart before any comparison.
std::size_t FontFiles::index_of(std::string_view variant) const {
  std::size_t begin = 0;
  for (std::size_t index = 0; index < size(); ++index) {
    const std::size_t end = end_of(2 * index);
    if (end - begin == variant.size() &&
        (variant.empty() ||
         (block_[begin] == variant[0] &&
          std::memcmp(block_.data() + begin, variant.data(), variant.size()) == 0))) {
      return index;
    }
    begin = end_of(2 * index + 1);
  }
  return size();
}

std::string_view FontFiles::piece(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : end_of(index - 1);
  return std::string_view(block_).substr(begin, end_of(index) - begin);
}

FontFiles::End FontFiles::end_of(std::size_t index) const {
  End end;
  std::memcpy(&end, block_.data() + text_size() + index * sizeof end, sizeof end);
  return end;
}

void FontFilesBuilder::variant(std::string_view name) {
  text_.append(name);
  ends_.push_back(static_cast<FontFiles::End>(text_.size()));
}

void FontFilesBuilder::address(std::string_view address) {
  const std::size_t name_begin = ends_.size() > 1 ? ends_[ends_.size() - 2] : 0;
  const std::string_view name = std::string_view(text_).substr(name_begin);
  std::size_t begin = 0;
  for (std::size_t index = 0; 2 * index + 1 < ends_.size(); ++index) {
    const std::size_t end = ends_[2 * index];
    if (end - begin == name.size() &&
        (name.empty() || (text_[begin] == name[0] &&
                          std::memcmp(text_.data() + begin, name.data(), name.size()) == 0))) {
      erase(index);
      break;
    }
    begin = ends_[2 * index + 1];
  }
  text_.append(address);
  ends_.push_back(static_cast<FontFiles::End>(text_.size()));
}

// Rare: a repeated name.
void FontFilesBuilder::erase(std::size_t index) {
  const std::size_t begin = index == 0 ? 0 : ends_[2 * index - 1];
  const std::size_t removed = ends_[2 * index + 1] - begin;
  text_.erase(begin, removed);
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(2 * index),
              ends_.begin() + static_cast<std::ptrdiff_t>(2 * index + 2));
  for (std::size_t i = 2 * index; i < ends_.size(); ++i) {
    ends_[i] -= static_cast<FontFiles::End>(removed);
  }
}

void FontFilesBuilder::clear() {
  text_.clear();
  ends_.clear();
}

FontFiles FontFilesBuilder::build() const {
  FontFiles files;
  const std::size_t table = ends_.size() * sizeof(FontFiles::End);
  files.block_.reserve(text_.size() + table);
  files.block_.append(text_);
  files.block_.append(reinterpret_cast<const char*>(ends_.data()), table);
  files.count_ = static_cast<std::uint32_t>(ends_.size() / 2);
  return files;
}

}  // namespace glyphmark
