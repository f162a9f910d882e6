#pragma once
// A sequence of texts held in one block: the texts one after the other, then
// where each of them ends, then how many there are (an empty list has no
// block at all). A family's variants and subsets are a handful of
// short names each, which would otherwise take a string of 32 bytes apiece
// and make the catalogue slower to build and to let go.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace glyphmark {

class TextList;

// A range of texts other than a TextList itself, which copies instead.
template <typename Range>
concept TextRange =
    std::ranges::input_range<Range> && !std::same_as<std::remove_cvref_t<Range>, TextList> &&
    std::convertible_to<std::ranges::range_reference_t<const Range>, std::string_view>;

class TextList {
 public:
  using value_type = std::string_view;

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;

    iterator() = default;
    std::string_view operator*() const { return (*list_)[index_]; }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    friend class TextList;
    iterator(const TextList* list, std::size_t index) : list_(list), index_(index) {}
    const TextList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using const_iterator = iterator;

  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts);
  // From any range of texts, a list of strings among them.
  template <TextRange Range>
  TextList(const Range& texts) {  // NOLINT: converts, as a vector would be assigned
    for (const auto& text : texts) push_back(text);
  }

  void push_back(std::string_view text);
  void clear();

  std::size_t size() const;
  bool empty() const { return block_.empty(); }
  std::string_view operator[](std::size_t index) const;
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  // The same texts in the same order.
  friend bool operator==(const TextList& one, const TextList& other);

 private:
  friend class TextListBuilder;
  using End = std::uint32_t;

  End word(std::size_t offset) const;
  std::size_t text_size() const { return block_.size() - (size() + 1) * sizeof(End); }
  End end_of(std::size_t index) const { return word(text_size() + index * sizeof(End)); }

  std::string block_;
};

// A list as a reader meets its texts, made into a TextList once all are in,
// at its exact size. Used again for the next list, it keeps its room.
class TextListBuilder {
 public:
  void add(std::string_view text);
  // The `count` texts from `first` on go; those after them move up.
  void erase(std::size_t first, std::size_t count);
  void clear();
  std::size_t size() const { return ends_.size(); }
  // Inline: the reader compares each name of a family's files with those
  // before it.
  std::string_view operator[](std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return {text_.data() + begin, ends_[index] - begin};
  }
  TextList build() const;

 private:
  std::string text_;
  std::vector<TextList::End> ends_;
};

}  // namespace glyphmark
