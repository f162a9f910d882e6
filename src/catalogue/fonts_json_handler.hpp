#pragma once
// The typed half of the catalogue reader: RapidJSON's events in, a FontsList
// out, by the document's rules; the first fault stops it with its message.
// A fault is placed once the reader has stopped, where the stream then stands:
// the iterative reader reports a bracket before it consumes it.

#include <rapidjson/reader.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/fonts.hpp"
#include "catalogue/json_byte_stream.hpp"

namespace glyphmark {

// What a value of the document is for.
enum class CatalogueSlot : std::uint8_t {
  List,
  Font,
  ListKind,
  Items,
  FontKind,
  Family,
  Category,
  Variants,
  Subsets,
  Version,
  Modified,
  Files,
  Name,     // an element of "variants" or "subsets"
  Address,  // a value of "files"
  Unknown,  // skipped, whatever it holds
  Excess,   // past the last field of a record written as an array
};

// Where a refused event's fault lies, once the reader has stopped.
enum class FaultPlace : std::uint8_t { LastTaken, Next };

struct CatalogueFault {
  std::string message;
  FaultPlace place;
};

struct CatalogueField {
  std::string_view key;
  CatalogueSlot slot;
  bool required;
};

// Keys longer than this name no field.
inline constexpr std::size_t CATALOGUE_KEY_LENGTHS = 16;

struct CatalogueRecord {
  std::string_view name;                   // "struct Font"
  std::span<const CatalogueField> fields;  // in declared order
  // One bit per field, in the fields' order: those whose key has the index's
  // length, so that a key is compared with one or two names at most.
  std::array<std::uint32_t, CATALOGUE_KEY_LENGTHS + 1> of_length{};
  std::uint32_t required = 0;

  constexpr CatalogueRecord(std::string_view record_name, std::span<const CatalogueField> all)
      : name(record_name), fields(all) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key.size() <= CATALOGUE_KEY_LENGTHS) of_length[fields[i].key.size()] |= 1u << i;
      if (fields[i].required) required |= 1u << i;
    }
  }
};

class CatalogueHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CatalogueHandler> {
 public:
  explicit CatalogueHandler(const JsonByteStream& stream) : stream_(stream) {}

  bool Null();
  bool Bool(bool value);
  // Every number, as its text: only a message ever needs its value. Texts
  // are taken from the stream, which knows where the buffer has moved them.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool copy);
  bool String(const char* text, rapidjson::SizeType length, bool copy);
  bool Key(const char* text, rapidjson::SizeType length, bool copy);
  bool StartObject();
  bool EndObject(rapidjson::SizeType member_count);
  bool StartArray();
  bool EndArray(rapidjson::SizeType element_count);

  // The fault of the event that was refused.
  const std::optional<CatalogueFault>& fault() const { return fault_; }
  FontsList take_list() { return std::move(list_); }

 private:
  using Slot = CatalogueSlot;
  enum class Shape : std::uint8_t { Record, Tuple, Sequence, Files, Skip };
  struct Frame {
    Shape shape;
    const CatalogueRecord* record = nullptr;  // Record, Tuple
    // Record: what the pending member's value is for; Sequence: its own field.
    Slot slot = Slot::Unknown;
    std::uint32_t seen = 0;  // Record: one bit per field
    std::size_t count = 0;   // Tuple, Files: elements so far; Skip: levels open
  };

  // A bracket that opens one more level: refused past the limit.
  bool nests_too_deep();
  // One more family or name: refused past its limit.
  bool too_many_families();
  bool too_many_names();
  Slot next_slot();
  bool member(Frame& record, std::string_view key);
  bool close();
  // A family's opening bracket, of a map or a sequence: refused past the
  // families' limit.
  bool begin_family(Shape shape);
  bool finish_record();
  void gather_families();
  void begin_skip();
  std::string* text_field(Slot slot);
  // A value of the wrong kind for a slot that is not skipped.
  bool unwanted(Slot slot, std::string_view found, FaultPlace at);
  bool fail(std::string message, FaultPlace at);

  const JsonByteStream& stream_;
  FontsList list_;
  // The families read so far, in blocks that never move: a growing list
  // would move every family again and again, and ask for ever larger blocks.
  // Each is read where it stands in its block.
  static constexpr std::size_t FAMILIES_PER_BLOCK = 256;
  std::vector<std::vector<Font>> families_;
  Font* font_ = nullptr;  // the family being read; families do not nest
  TextListBuilder variants_, subsets_;
  FontFilesBuilder files_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;  // maps and sequences open
  std::size_t families_read_ = 0;
  std::size_t names_read_ = 0;
  std::optional<CatalogueFault> fault_;
};

}  // namespace glyphmark
