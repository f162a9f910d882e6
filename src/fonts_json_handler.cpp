/*
 * Turns RapidJSON's events into a FontsList, tracking the open containers on a stack of frames.
 * Each value event asks next_slot which place the value fills, then stores it, opens a frame or
 * hands it to unwanted. Key chooses the field for the value that follows, and close checks a
 * container when its closing bracket is met. A family is gathered in font_ and moves into list_
 * once its record closes. A handler that returns false stops the reader, and fault_ then holds the
 * reason.
 */
#include "fonts_json_handler.hpp"

#include <charconv>

namespace glyphmark {

namespace {

using Slot = CatalogueSlot;

constexpr CatalogueField LIST_FIELDS[] = {
    {"kind", Slot::ListKind, true},
    {"items", Slot::Items, true},
};

// The order matters: a record written as an array is matched to these entries by position, and an
// entry's index is also its bit in Frame::seen.
constexpr CatalogueField FONT_FIELDS[] = {
    {"kind", Slot::FontKind, true},      {"family", Slot::Family, true},
    {"category", Slot::Category, true},  {"variants", Slot::Variants, true},
    {"subsets", Slot::Subsets, true},    {"version", Slot::Version, true},
    {"modified", Slot::Modified, false}, {"files", Slot::Files, true},
};

constexpr CatalogueRecord LIST_RECORD{"struct FontsList", LIST_FIELDS};
constexpr CatalogueRecord FONT_RECORD{"struct Font", FONT_FIELDS};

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
    // Covers the text fields, list names and file addresses. Unknown and Excess do not get this
    // far, as unwanted deals with them first.
    default:
      return "a string";
  }
}

// Shortest round trip, with a fraction shown so that it does not read as an
// integer.
std::string floating_text(double value) {
  // The shortest round-trip form of a double takes at most 24 characters, so the conversion cannot
  // run out of room.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  // A value of 5 is written as "5" and becomes "5.0", while "1e+30" has its "e" and stays as it
  // is.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

template <class Integer>
std::string integer_text(Integer value) {
  return "integer `" + std::to_string(value) + "`";
}

}  // namespace

bool CatalogueHandler::Null() {
  const Slot slot = next_slot();
  // Only `modified` may be null. Elsewhere unwanted decides, and it still lets a null pass inside
  // a skipped value.
  if (slot != Slot::Modified) return unwanted(slot, "null", stream_.last_taken());
  font_.modified.reset();
  return true;
}

bool CatalogueHandler::Bool(bool value) {
  return unwanted(next_slot(), value ? "boolean `true`" : "boolean `false`", stream_.last_taken());
}

bool CatalogueHandler::Int(int value) {
  return unwanted(next_slot(), integer_text(value), stream_.last_taken());
}

bool CatalogueHandler::Uint(unsigned value) {
  return unwanted(next_slot(), integer_text(value), stream_.last_taken());
}

bool CatalogueHandler::Int64(std::int64_t value) {
  return unwanted(next_slot(), integer_text(value), stream_.last_taken());
}

bool CatalogueHandler::Uint64(std::uint64_t value) {
  return unwanted(next_slot(), integer_text(value), stream_.last_taken());
}

bool CatalogueHandler::Double(double value) {
  return unwanted(next_slot(), "floating point `" + floating_text(value) + "`",
                  stream_.last_taken());
}

bool CatalogueHandler::String(const char* text, rapidjson::SizeType length, bool) {
  const Slot slot = next_slot();
  std::string value(text, length);
  if (std::string* field = text_field(slot)) {
    *field = std::move(value);
    return true;
  }
  switch (slot) {
    case Slot::Modified:
      font_.modified = std::move(value);
      return true;
    // Variants and subsets share this slot, so the frame on top tells which list the name belongs
    // to.
    case Slot::Name:
      (frames_.back().slot == Slot::Variants ? font_.variants : font_.subsets)
          .push_back(std::move(value));
      return true;
    case Slot::Address:
      // The key was kept by the Key event just before. A repeated variant is no fault, unlike a
      // repeated record field: the later address replaces the earlier one.
      font_.files.insert_or_assign(file_key_, std::move(value));
      return true;
    default:
      return unwanted(slot, "string \"" + value + "\"", stream_.last_taken());
  }
}

bool CatalogueHandler::Key(const char* text, rapidjson::SizeType length, bool) {
  Frame& top = frames_.back();
  const std::string_view key(text, length);
  switch (top.shape) {
    case Shape::Record:
      return member(top, key);
    case Shape::Files:
      file_key_.assign(key);
      return true;
    default:
      return true;
  }
}

bool CatalogueHandler::StartObject() {
  const Slot slot = next_slot();
  switch (slot) {
    case Slot::List:
      frames_.push_back({.shape = Shape::Record, .record = &LIST_RECORD});
      return true;
    case Slot::Font:
      // finish_record moved the previous family out of font_, so each one starts from a fresh
      // value, with `modified` unset if it never appears.
      font_ = Font{};
      frames_.push_back({.shape = Shape::Record, .record = &FONT_RECORD});
      return true;
    case Slot::Files:
      frames_.push_back({.shape = Shape::Files});
      return true;
    case Slot::Unknown:
      begin_skip();
      return true;
    default:
      // The reader reports a bracket before taking it, so the bracket is next(); for scalars the
      // last byte is already taken.
      return unwanted(slot, "map", stream_.next());
  }
}

bool CatalogueHandler::StartArray() {
  const Slot slot = next_slot();
  switch (slot) {
    case Slot::List:
      frames_.push_back({.shape = Shape::Tuple, .record = &LIST_RECORD});
      return true;
    case Slot::Font:
      font_ = Font{};
      frames_.push_back({.shape = Shape::Tuple, .record = &FONT_RECORD});
      return true;
    case Slot::Items:
    case Slot::Variants:
    case Slot::Subsets:
      // The slot stays in the frame so that next_slot and String can tell families, variants and
      // subsets apart.
      frames_.push_back({.shape = Shape::Sequence, .slot = slot});
      return true;
    case Slot::Unknown:
      begin_skip();
      return true;
    default:
      return unwanted(slot, "sequence", stream_.next());
  }
}

bool CatalogueHandler::EndObject(rapidjson::SizeType) {
  return close();
}

bool CatalogueHandler::EndArray(rapidjson::SizeType) {
  return close();
}

// Call exactly once per value: in a tuple it also advances the count. The third value of a family
// written as an array gets index 2, `category`.
CatalogueSlot CatalogueHandler::next_slot() {
  if (frames_.empty()) return Slot::List;
  Frame& top = frames_.back();
  switch (top.shape) {
    case Shape::Record:
      // Set by member() when the key before this value arrived.
      return top.slot;
    case Shape::Tuple: {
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

bool CatalogueHandler::member(Frame& record, std::string_view key) {
  const auto fields = record.record->fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key != key) continue;
    // `category` has index 2 and so bit 4; a second `category` finds that bit set. Unknown keys
    // leave no bit and may repeat.
    const std::uint32_t bit = 1u << i;
    if (record.seen & bit) {
      return fail("duplicate field `" + std::string(key) + "`", stream_.last_taken());
    }
    record.seen |= bit;
    record.slot = fields[i].slot;
    return true;
  }
  record.slot = Slot::Unknown;
  return true;
}

// The reader lets a comma stand before a closing bracket so that the fault
// can be named here; nothing else than a comma can be the last byte before it.
bool CatalogueHandler::close() {
  if (stream_.last_significant() == ',') return fail("trailing comma", stream_.next());
  Frame& top = frames_.back();
  switch (top.shape) {
    case Shape::Record:
      // Fields are checked in table order, so the first missing one is named. `modified` is not
      // required and may be absent.
      for (std::size_t i = 0; i < top.record->fields.size(); ++i) {
        const CatalogueField& field = top.record->fields[i];
        if (field.required && !(top.seen & (1u << i))) {
          return fail("missing field `" + std::string(field.key) + "`", stream_.next());
        }
      }
      return finish_record();
    case Shape::Tuple:
      // Optional fields count here too: a family as an array needs all eight elements, with null
      // for no `modified`. A list with one element gives "invalid length 1, expected struct
      // FontsList with 2 elements".
      if (top.count < top.record->fields.size()) {
        return fail("invalid length " + std::to_string(top.count) + ", expected " +
                        std::string(top.record->name) + " with " +
                        std::to_string(top.record->fields.size()) + " elements",
                    stream_.next());
      }
      return finish_record();
    case Shape::Skip:
      // The count is the depth within the skipped value: for [[1], {}] it runs 1, 2, 1, 2, 1, 0,
      // and only at 0 is the frame popped.
      if (--top.count > 0) return true;
      break;
    case Shape::Sequence:
    case Shape::Files:
      break;
  }
  frames_.pop_back();
  return true;
}

bool CatalogueHandler::finish_record() {
  // Read before the pop, which destroys the frame. The list's own record needs no further step, as
  // list_ is filled in place.
  const bool family = frames_.back().record == &FONT_RECORD;
  frames_.pop_back();
  if (family) list_.items.push_back(std::move(font_));
  return true;
}

// An unknown value is one level on the stack however deep it nests.
void CatalogueHandler::begin_skip() {
  if (!frames_.empty() && frames_.back().shape == Shape::Skip) {
    ++frames_.back().count;
  } else {
    frames_.push_back({.shape = Shape::Skip, .count = 1});
  }
}

std::string* CatalogueHandler::text_field(Slot slot) {
  switch (slot) {
    case Slot::ListKind:
      return &list_.kind;
    case Slot::FontKind:
      return &font_.kind;
    case Slot::Family:
      return &font_.family;
    case Slot::Category:
      return &font_.category;
    case Slot::Version:
      return &font_.version;
    default:
      return nullptr;
  }
}

bool CatalogueHandler::unwanted(Slot slot, const std::string& found, TextPosition at) {
  // Tested first, so that scalars of any type pass inside a value that is being skipped.
  if (slot == Slot::Unknown) return true;
  if (slot == Slot::Excess) return fail("trailing characters", at);
  return fail("invalid type: " + found + ", expected " + std::string(expected(slot)), at);
}

bool CatalogueHandler::fail(std::string_view message, TextPosition at) {
  // read_document looks at this fault before the parser's own error, so this message is the one
  // reported.
  fault_ = with_position(message, at);
  return false;
}

}  // namespace glyphmark
