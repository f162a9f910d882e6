/*
 * Packs texts into one string and reads them back as views through stored end offsets.
 * TextList::push_back reworks the packed block on each call, while TextListBuilder keeps
 * characters and ends apart and joins them once in build(). Both routes lay out the same bytes,
 * which equality relies on.
 */
#include "catalogue/text_list.hpp"

#include <cstring>

namespace glyphmark {

TextList::TextList(std::initializer_list<std::string_view> texts) {
  for (const std::string_view text : texts) push_back(text);
}

// The text goes before the table of ends, which moves along: for lists made
// by hand; the reader makes its lists with a TextListBuilder.
void TextList::push_back(std::string_view text) {
  // Both values are read before the trailing count is dropped, since text_size() depends on it.
  // Pushing "bc" onto {"a"} gives at = 1, and the words appended are 3 and 2.
  const std::size_t count = size();
  const std::size_t at = empty() ? 0 : text_size();
  if (!empty()) block_.resize(block_.size() - sizeof(End));
  block_.insert(at, text);
  const End words[2] = {static_cast<End>(at + text.size()), static_cast<End>(count + 1)};
  block_.append(reinterpret_cast<const char*>(words), sizeof words);
}

void TextList::clear() {
  block_.clear();
}

std::size_t TextList::size() const {
  return empty() ? 0 : word(block_.size() - sizeof(End));
}

std::string_view TextList::operator[](std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : end_of(index - 1);
  return std::string_view(block_).substr(begin, end_of(index) - begin);
}

bool operator==(const TextList& one, const TextList& other) {
  // Bytes suffice because the ends are among them: {"ab", "c"} and {"a", "bc"} share their
  // characters but store 2, 3 against 1, 3.
  return one.block_ == other.block_;
}

TextList::End TextList::word(std::size_t offset) const {
  End word;
  // Copied out because the offset follows the length of the texts and need not be aligned for End.
  std::memcpy(&word, block_.data() + offset, sizeof word);
  return word;
}

void TextListBuilder::add(std::string_view text) {
  text_.append(text);
  ends_.push_back(static_cast<TextList::End>(text_.size()));
}

void TextListBuilder::erase(std::size_t first, std::size_t count) {
  const std::size_t begin = first == 0 ? 0 : ends_[first - 1];
  // With ends 2, 5, 9, erase(1, 1) has begin 2 and removed 3, and the last end becomes 6.
  const std::size_t removed = ends_[first + count - 1] - begin;
  text_.erase(begin, removed);
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(first),
              ends_.begin() + static_cast<std::ptrdiff_t>(first + count));
  for (std::size_t i = first; i < ends_.size(); ++i)
    ends_[i] -= static_cast<TextList::End>(removed);
}

void TextListBuilder::clear() {
  text_.clear();
  ends_.clear();
}

TextList TextListBuilder::build() const {
  TextList list;
  if (ends_.empty()) return list;
  const std::size_t table = ends_.size() * sizeof(TextList::End);
  const auto count = static_cast<TextList::End>(ends_.size());
  list.block_.reserve(text_.size() + table + sizeof count);
  list.block_.append(text_);
  list.block_.append(reinterpret_cast<const char*>(ends_.data()), table);
  list.block_.append(reinterpret_cast<const char*>(&count), sizeof count);
  return list;
}

}  // namespace glyphmark
