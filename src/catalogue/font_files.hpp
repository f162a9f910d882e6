#pragma once
// A family's files: variant name to the address of its font file. A family
// has a handful, so they are held in one block, a TextList of the names and
// addresses in the order they came. A repeated name holds the later address.

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "catalogue/text_list.hpp"

namespace glyphmark {

class FontFiles;

// A range of (variant, address) pairs other than a FontFiles itself, which
// copies instead.
template <typename Range>
concept FileEntries =
    std::ranges::input_range<Range> && !std::same_as<std::remove_cvref_t<Range>, FontFiles>;

class FontFiles {
 public:
  using value_type = std::pair<std::string_view, std::string_view>;  // variant, address

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = FontFiles::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    // What `->` reaches: the entry, held for as long as the expression.
    struct pointer {
      value_type entry;
      const value_type* operator->() const { return &entry; }
    };

    iterator() = default;
    value_type operator*() const { return files_->entry(index_); }
    pointer operator->() const { return {**this}; }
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
    friend class FontFiles;
    iterator(const FontFiles* files, std::size_t index) : files_(files), index_(index) {}
    const FontFiles* files_ = nullptr;
    std::size_t index_ = 0;
  };
  using const_iterator = iterator;

  FontFiles() = default;
  FontFiles(std::initializer_list<value_type> entries);
  // From any range of (variant, address) pairs, a map or a list of them.
  template <FileEntries Range>
  FontFiles(const Range& entries) {  // NOLINT: converts, as a map would be assigned
    for (const auto& [variant, address] : entries) insert_or_assign(variant, address);
  }

  void insert_or_assign(std::string_view variant, std::string_view address);
  void clear() { texts_.clear(); }

  bool contains(std::string_view variant) const { return index_of(variant) < size(); }
  // The address of a variant, or nothing when the family has no such file.
  std::optional<std::string_view> find(std::string_view variant) const;

  std::size_t size() const { return texts_.size() / 2; }
  bool empty() const { return texts_.empty(); }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  // The same files, in any order.
  friend bool operator==(const FontFiles& one, const FontFiles& other);

 private:
  friend class FontFilesBuilder;

  value_type entry(std::size_t index) const { return {texts_[2 * index], texts_[2 * index + 1]}; }
  std::size_t index_of(std::string_view variant) const;

  TextList texts_;  // variant, address, variant, address, …
};

// A family's files as a reader meets them, a name and then its address,
// made into a FontFiles once all are in: the block then has its exact size
// and is written once, where insert_or_assign moves its table of ends along
// with every entry. Used again for the next family, it keeps its room.
class FontFilesBuilder {
 public:
  // Begins the next entry; `address` completes it.
  void variant(std::string_view name) { texts_.add(name); }
  // A name given before holds this address instead, as with insert_or_assign:
  // the earlier entry goes.
  void address(std::string_view address);
  void clear() { texts_.clear(); }
  FontFiles build() const;

 private:
  TextListBuilder texts_;  // as in a FontFiles
};

}  // namespace glyphmark
