/*
 * Turns RapidJSON's events into a FontsList without building a tree of the document. An opening
 * bracket pushes a frame that says how its contents are read, next_slot() names the place that the
 * coming value fills, and close() checks and pops the frame. A family's names and files gather in
 * shared buffers until its record closes, and the families move into the list when the outermost
 * record closes. Any fault is stored by fail(), whose false return ends the parse, so no event
 * follows a fault.
 */
#include "catalogue/fonts_json_handler.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

#include "base/quote.hpp"
#include "catalogue/fonts_json.hpp"

namespace glyphmark {

namespace {

using Slot = CatalogueSlot;

// The order counts in both tables: a record written as an array is read by position, and of
// several missing fields the first in the table is reported.
constexpr CatalogueField LIST_FIELDS[] = {
    {"kind", Slot::ListKind, true},
    {"items", Slot::Items, true},
};

// `modified` may be absent from a map, but the array form needs all eight elements, with null
// standing for no date.
constexpr CatalogueField FONT_FIELDS[] = {
    {"kind", Slot::FontKind, true},      {"family", Slot::Family, true},
    {"category", Slot::Category, true},  {"variants", Slot::Variants, true},
    {"subsets", Slot::Subsets, true},    {"version", Slot::Version, true},
    {"modified", Slot::Modified, false}, {"files", Slot::Files, true},
};

constexpr CatalogueRecord LIST_RECORD{"struct FontsList", LIST_FIELDS};
constexpr CatalogueRecord FONT_RECORD{"struct Font", FONT_FIELDS};

// Words the expectation half of an "invalid type" message. Slot::Excess does not get here, since
// unwanted() answers it first.
std::string_view expected(Slot slot) {
  switch (slot) {
    case Slot::List:
      return LIST_RECORD.name;
    case Slot::Font:
      return FONT_RECORD.name;
    case Slot::Items:
    case Slot::Variants:
    case Slot::Subsets:
      return "a sequence";
    case Slot::Files:
      return "a map";
    default:
      return "a string";
  }
}

// Shortest round trip, with a fraction shown so that it does not read as an
// integer.
std::string floating_text(double value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  // 5 is written "5" and becomes "5.0"; "1e+22" and "inf" hold letters and stay as they are.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

// A number's text reduced to at most 40 significant digits and an exponent
// held within bounds: the same double for any number a document holds in
// earnest, and a short text to convert for any other.
std::string reduced_number(std::string_view text) {
  // "-12.50e3" gives digits 1250 and exponent 2, then 5 with the written exponent: "-0.1250e5".
  // "0.004" gives digit 4 and exponent -2: "0.4e-2".
  constexpr std::size_t DIGITS = 40;
  constexpr long long EXPONENT_BOUND = 1'000'000;
  std::string digits;
  long long exponent = 0;  // the value is 0.{digits} times ten to it
  bool point = false;
  std::size_t i = text.starts_with('-') ? 1 : 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      point = true;
    } else if (digits.empty() && c == '0') {
      if (point) exponent = std::max(exponent - 1, -EXPONENT_BOUND);
    } else {
      // A digit past the fortieth is dropped, but before the point it still raises the exponent,
      // so the magnitude is kept.
      if (digits.size() < DIGITS) digits += c;
      if (!point) exponent = std::min(exponent + 1, EXPONENT_BOUND);
    }
  }
  long long written = 0;
  const bool negative_exponent = i + 1 < text.size() && text[i + 1] == '-';
  for (std::size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] >= '0' && text[j] <= '9') {
      // Capping at every step keeps an exponent of any length from overflowing.
      written = std::min(written * 10 + (text[j] - '0'), EXPONENT_BOUND);
    }
  }
  exponent += negative_exponent ? -written : written;
  const std::string sign = text.starts_with('-') ? "-" : "";
  // Zero stays zero whatever its exponent, and keeps its sign.
  if (digits.empty()) return sign + "0";
  return sign + "0." + digits + "e" + std::to_string(exponent);
}

// What RapidJSON's own conversion would have made of a number: an integer
// while it fits in 64 bits, a double beyond, infinite or zero out of range.
std::string number_found(std::string_view text) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  // 18446744073709551615 is still an integer; one more fails the conversion and falls through to
  // the floating-point branch.
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (text.starts_with('-')) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc{}) {
        return "integer `" + std::to_string(value) + "`";
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc{}) {
        return "integer `" + std::to_string(value) + "`";
      }
    }
  }
  const std::string reduced = reduced_number(text);
  double value = 0;
  const auto converted = std::from_chars(reduced.data(), reduced.data() + reduced.size(), value);
  // from_chars reports overflow and underflow alike and leaves `value` alone, so the sign of the
  // reduced exponent tells them apart: 1e400 is "0.1e401" and becomes infinity, 1e-400 is
  // "0.1e-399" and becomes zero.
  if (converted.ec == std::errc::result_out_of_range) {
    const bool large = reduced.find("e-") == std::string::npos;
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
    if (text.starts_with('-')) value = -value;
  }
  return "floating point `" + floating_text(value) + "`";
}

// A string as a message repeats it: escaped where it would not show plainly,
// and no more than its first hundred characters, so that a huge one is not
// copied whole.
std::string string_found(std::string_view text) {
  constexpr std::size_t SHOWN = 100;
  std::size_t cut = 0;
  // Each pass takes one byte and the UTF-8 continuation bytes after it, so the cut cannot split a
  // character: 150 two-byte letters are cut at byte 200.
  for (std::size_t characters = 0; cut < text.size() && characters < SHOWN; ++characters) {
    ++cut;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  }
  std::string shown = printable(text.substr(0, cut));
  if (cut < text.size()) shown += "\u2026";
  return "string \"" + shown + "\"";
}

}  // namespace

bool CatalogueHandler::Null() {
  // Every value event calls next_slot() exactly once, even for a value it will refuse or skip,
  // because in an array-form record the call also moves on to the next field.
  const Slot slot = next_slot();
  if (slot == Slot::Modified) {
    font_->modified.reset();
    return true;
  }
  return slot == Slot::Unknown || unwanted(slot, "null", FaultPlace::LastTaken);
}

bool CatalogueHandler::Bool(bool value) {
  const Slot slot = next_slot();
  return slot == Slot::Unknown ||
         unwanted(slot, value ? "boolean `true`" : "boolean `false`", FaultPlace::LastTaken);
}

// No slot accepts a number, so one is either skipped or a fault; its text is converted only for
// the fault's message.
bool CatalogueHandler::RawNumber(const char*, rapidjson::SizeType length, bool) {
  const Slot slot = next_slot();
  return slot == Slot::Unknown ||
         unwanted(slot, number_found(stream_.number_text(length)), FaultPlace::LastTaken);
}

bool CatalogueHandler::String(const char*, rapidjson::SizeType length, bool) {
  const Slot slot = next_slot();
  const std::string_view value = stream_.string_text(length);
  // Plain string members are stored here; a null pointer leaves the slots that need other handling
  // to the switch.
  if (std::string* field = text_field(slot)) {
    field->assign(value);
    return true;
  }
  switch (slot) {
    case Slot::Unknown:
      return true;
    case Slot::Modified:
      font_->modified.emplace(value);
      return true;
    case Slot::Name:
      if (too_many_names()) return false;
      (frames_.back().slot == Slot::Variants ? variants_ : subsets_).add(value);
      return true;
    case Slot::Address:
      files_.address(value);
      return true;
    default:
      return unwanted(slot, string_found(value), FaultPlace::LastTaken);
  }
}

bool CatalogueHandler::Key(const char*, rapidjson::SizeType length, bool) {
  Frame& top = frames_.back();
  const std::string_view key = stream_.string_text(length);
  // Keys inside a skipped value need no handling and reach the default.
  switch (top.shape) {
    case Shape::Record:
      return member(top, key);
    case Shape::Files:
      if (++top.count > FAMILY_FILES_LIMIT) {
        return fail("map of files larger than the limit of " + std::to_string(FAMILY_FILES_LIMIT) +
                        " entries",
                    FaultPlace::LastTaken);
      }
      files_.variant(key);
      return true;
    default:
      return true;
  }
}

bool CatalogueHandler::StartObject() {
  // The depth is tested before the slot is looked at, so skipped values are bounded too. Faults at
  // brackets use FaultPlace::Next because the bracket has not yet been taken from the stream.
  if (nests_too_deep()) return false;
  const Slot slot = next_slot();
  switch (slot) {
    case Slot::List:
      frames_.push_back({.shape = Shape::Record, .record = &LIST_RECORD});
      return true;
    case Slot::Font:
      return begin_family(Shape::Record);
    case Slot::Files:
      frames_.push_back({.shape = Shape::Files});
      return true;
    case Slot::Unknown:
      begin_skip();
      return true;
    default:
      return unwanted(slot, "map", FaultPlace::Next);
  }
}

bool CatalogueHandler::StartArray() {
  if (nests_too_deep()) return false;
  const Slot slot = next_slot();
  switch (slot) {
    // A record may also come as an array of its fields in table order, such as `["k", []]` for the
    // list.
    case Slot::List:
      frames_.push_back({.shape = Shape::Tuple, .record = &LIST_RECORD});
      return true;
    case Slot::Font:
      return begin_family(Shape::Tuple);
    case Slot::Items:
    case Slot::Variants:
    case Slot::Subsets:
      frames_.push_back({.shape = Shape::Sequence, .slot = slot});
      return true;
    case Slot::Unknown:
      begin_skip();
      return true;
    default:
      return unwanted(slot, "sequence", FaultPlace::Next);
  }
}

bool CatalogueHandler::EndObject(rapidjson::SizeType) {
  return close();
}

bool CatalogueHandler::EndArray(rapidjson::SizeType) {
  return close();
}

bool CatalogueHandler::nests_too_deep() {
  // Depth 32 passes and 33 fails. close() takes the count down again.
  if (++depth_ <= CATALOGUE_DEPTH_LIMIT) return false;
  fail("map or sequence nested deeper than the limit of " + std::to_string(CATALOGUE_DEPTH_LIMIT),
       FaultPlace::Next);
  return true;
}

bool CatalogueHandler::too_many_families() {
  if (++families_read_ <= CATALOGUE_FAMILIES_LIMIT) return false;
  // fail() returns false, so the negation reports that the limit was passed.
  return !fail("catalogue larger than the limit of " + std::to_string(CATALOGUE_FAMILIES_LIMIT) +
                   " families",
               FaultPlace::Next);
}

bool CatalogueHandler::too_many_names() {
  if (++names_read_ <= CATALOGUE_NAMES_LIMIT) return false;
  return !fail("variants and subsets larger than the limit of " +
                   std::to_string(CATALOGUE_NAMES_LIMIT) + " names in all",
               FaultPlace::LastTaken);
}

CatalogueSlot CatalogueHandler::next_slot() {
  if (frames_.empty()) return Slot::List;
  Frame& top = frames_.back();
  switch (top.shape) {
    case Shape::Record:
      // Set by member() when the key before this value was read.
      return top.slot;
    case Shape::Tuple: {
      // Counting goes on past the last field, so a third element in the list's array yields
      // Slot::Excess.
      const std::size_t index = top.count++;
      const auto fields = top.record->fields;
      return index < fields.size() ? fields[index].slot : Slot::Excess;
    }
    case Shape::Sequence:
      return top.slot == Slot::Items ? Slot::Font : Slot::Name;
    case Shape::Files:
      return Slot::Address;
    case Shape::Skip:
      break;
  }
  return Slot::Unknown;
}

// Finds the field a key names and leaves its slot in the frame for the value that follows.
// of_length holds, per key length, a bit for each field to try, so a family's seven-byte key is
// compared only with `subsets` and `version`.
bool CatalogueHandler::member(Frame& record, std::string_view key) {
  const CatalogueRecord& shape = *record.record;
  std::uint32_t candidates = key.size() <= CATALOGUE_KEY_LENGTHS ? shape.of_length[key.size()] : 0;
  // `candidates & (candidates - 1)` clears the lowest set bit: 0b110000 becomes 0b100000.
  for (; candidates != 0; candidates &= candidates - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(candidates));
    const std::string_view name = shape.fields[i].key;
    if (name[0] != key[0] || std::memcmp(name.data(), key.data(), key.size()) != 0) continue;
    const std::uint32_t bit = 1u << i;
    if (record.seen & bit) {
      return fail("duplicate field `" + std::string(key) + "`", FaultPlace::LastTaken);
    }
    record.seen |= bit;
    record.slot = shape.fields[i].slot;
    return true;
  }
  // Unknown keys are not recorded in `seen`, so they may repeat; their values are skipped.
  record.slot = Slot::Unknown;
  return true;
}

// The reader lets a comma stand before a closing bracket so that the fault
// can be named here; nothing else than a comma can be the last byte before it.
bool CatalogueHandler::close() {
  --depth_;
  if (stream_.last_significant() == ',') return fail("trailing comma", FaultPlace::Next);
  Frame& top = frames_.back();
  switch (top.shape) {
    case Shape::Record:
      // Required fields not seen leave their bits set, and the lowest names the field: with only
      // `kind` and `category` read, that is `family`.
      if (const std::uint32_t missing = top.record->required & ~top.seen) {
        const CatalogueField& field =
            top.record->fields[static_cast<std::size_t>(std::countr_zero(missing))];
        return fail("missing field `" + std::string(field.key) + "`", FaultPlace::Next);
      }
      return finish_record();
    case Shape::Tuple:
      if (top.count < top.record->fields.size()) {
        return fail("invalid length " + std::to_string(top.count) + ", expected " +
                        std::string(top.record->name) + " with " +
                        std::to_string(top.record->fields.size()) + " elements",
                    FaultPlace::Next);
      }
      return finish_record();
    case Shape::Skip:
      // `[[1]]` under an unknown key counts to 2; the inner bracket brings it to 1 and the frame
      // stays, the outer to 0 and it is popped.
      if (--top.count > 0) return true;
      break;
    case Shape::Sequence:
    case Shape::Files:
      break;
  }
  frames_.pop_back();
  return true;
}

bool CatalogueHandler::begin_family(Shape shape) {
  if (too_many_families()) return false;
  // A block is reserved in full and not filled beyond that, so adding a family does not move those
  // already in the block.
  if (families_.empty() || families_.back().size() == FAMILIES_PER_BLOCK) {
    families_.emplace_back().reserve(FAMILIES_PER_BLOCK);
  }
  font_ = &families_.back().emplace_back();
  variants_.clear();
  subsets_.clear();
  files_.clear();
  frames_.push_back({.shape = shape, .record = &FONT_RECORD});
  return true;
}

// Each family's sequences are gathered in buffers that are used again for the
// next, then made into the family's blocks at their exact size, and the families into
// the list at its exact size: the catalogue is held for as long as the
// program runs.
bool CatalogueHandler::finish_record() {
  // Must be read before the pop, which removes the frame. The record's address tells a family from
  // the list.
  const bool family = frames_.back().record == &FONT_RECORD;
  frames_.pop_back();
  if (family) {
    font_->variants = variants_.build();
    font_->subsets = subsets_.build();
    font_->files = files_.build();
  } else {
    gather_families();
  }
  return true;
}

// The buffers go first: a family's may be as large as its names, and the
// list then needs room for every family again.
void CatalogueHandler::gather_families() {
  variants_ = {};
  subsets_ = {};
  files_ = {};
  std::size_t count = 0;
  for (const auto& block : families_) count += block.size();
  list_.items.reserve(count);
  for (auto& block : families_) {
    std::move(block.begin(), block.end(), std::back_inserter(list_.items));
    block = {};
  }
  // font_ no longer points at a family after this; the list was the outermost record, so no value
  // is left to use it.
  families_.clear();
}

// An unknown value is one level on the stack however deep it nests.
void CatalogueHandler::begin_skip() {
  if (!frames_.empty() && frames_.back().shape == Shape::Skip) {
    ++frames_.back().count;
  } else {
    frames_.push_back({.shape = Shape::Skip, .count = 1});
  }
}

// font_ is used only for a family's slots, which come from a frame that begin_family() pushed
// after setting it.
std::string* CatalogueHandler::text_field(Slot slot) {
  switch (slot) {
    case Slot::ListKind:
      return &list_.kind;
    case Slot::FontKind:
      return &font_->kind;
    case Slot::Family:
      return &font_->family;
    case Slot::Category:
      return &font_->category;
    case Slot::Version:
      return &font_->version;
    default:
      return nullptr;
  }
}

bool CatalogueHandler::unwanted(Slot slot, std::string_view found, FaultPlace at) {
  // Covers an array-form record with more elements than fields, where no type was expected at all.
  if (slot == Slot::Excess) return fail("trailing characters", at);
  return fail("invalid type: " + std::string(found) + ", expected " + std::string(expected(slot)),
              at);
}

bool CatalogueHandler::fail(std::string message, FaultPlace at) {
  // read_document() looks at this fault before RapidJSON's own error, which would only say that
  // the parse was ended.
  fault_ = CatalogueFault{std::move(message), at};
  return false;
}

}  // namespace glyphmark
