/*
 * Builds font catalogue documents as JSON text, either from families the caller describes or from
 * made-up ones. The made-up families all draw on one seeded number sequence, so the order of the
 * draws is part of the result: adding, dropping or moving one changes everything drawn after it.
 * Each family is turned into one item of text, and a shared wrapper joins the items into the
 * document. The JSON is put together by hand, so texts that come from a family must pass through
 * json_quote.
 */
#include "catalogue_doc.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace glyphmark::testing {

namespace {

// A fixed linear congruential sequence keeps every document the same.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed) {}
  // The multiplication wraps modulo 2^64. Only the top 31 bits are used, since the low bits of
  // such a sequence repeat after few steps. The result runs from 0 to sides - 1, so `sides` must
  // not be zero.
  std::size_t roll(std::size_t sides) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(state_ >> 33) % sides;
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 20> SYLLABLES = {"ba", "ce", "di", "fo", "gu", "ka", "le",
                                                        "mi", "no", "pu", "ra", "se", "ti", "vo",
                                                        "zu", "la", "me", "ni", "ro", "sa"};
// The blanks are repeated on purpose of weight: three of the nine entries leave a name at one
// word.
constexpr std::array<std::string_view, 9> SECOND_WORDS = {
    "", "", "", " Sans", " Serif", " Slab", " Mono", " Display", " SC"};
constexpr std::array<std::string_view, 5> CATEGORIES = {"sans-serif", "serif", "display",
                                                        "handwriting", "monospace"};
constexpr std::array<std::string_view, 6> EXTRA_SUBSETS = {
    "latin-ext", "cyrillic", "cyrillic-ext", "greek", "vietnamese", "devanagari"};

// The index written in syllables, at least three, so every name differs.
std::string made_up_name(std::size_t index, Dice& dice) {
  std::string word;
  std::size_t rest = index;
  // Writes the index in base 20, lowest digit first, padded with "ba" to three syllables. Index 21
  // has the digits 1 and 1, then padding, which gives "Ceceba"; from 8000 on a fourth syllable
  // appears. All syllables have two letters, so two indexes cannot spell the same word, whatever
  // second word follows.
  for (int places = 0; places < 3 || rest > 0; ++places, rest /= SYLLABLES.size()) {
    word += SYLLABLES[rest % SYLLABLES.size()];
  }
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word + std::string(SECOND_WORDS[dice.roll(SECOND_WORDS.size())]);
}

std::string weight_variant(int weight, bool italic) {
  return variant_name(std::to_string(weight), italic);
}

// The service's variant order: by weight, upright before italic.
std::vector<std::string> made_up_variants(Dice& dice) {
  // Two of the six outcomes give "regular" alone; the last two give all nine upright weights and
  // all eighteen styles. Weight 400 comes out as "regular" or "italic" through variant_name.
  switch (dice.roll(6)) {
    case 0:
    case 1:
      return {"regular"};
    case 2:
      return {"regular", "italic"};
    case 3:
      return {"300", "regular", "500", "700"};
    case 4: {
      std::vector<std::string> variants;
      for (int weight = 100; weight <= 900; weight += 100)
        variants.push_back(weight_variant(weight, false));
      return variants;
    }
    default: {
      std::vector<std::string> variants;
      for (int weight = 100; weight <= 900; weight += 100) {
        variants.push_back(weight_variant(weight, false));
        variants.push_back(weight_variant(weight, true));
      }
      return variants;
    }
  }
}

std::vector<std::string> made_up_subsets(Dice& dice) {
  std::vector<std::string> subsets = {"latin"};
  for (std::string_view subset : EXTRA_SUBSETS) {
    // Each extra subset has about one chance in three. The die is rolled for every one of them,
    // taken or not, so this function always uses six rolls.
    if (dice.roll(3) == 0) subsets.emplace_back(subset);
  }
  return subsets;
}

std::string file_stem(Dice& dice) {
  static constexpr std::string_view ALPHABET =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string stem;
  // One roll per character, so every file of a family takes 27 steps of the sequence.
  for (int i = 0; i < 27; ++i) stem += ALPHABET[dice.roll(ALPHABET.size())];
  return stem;
}

std::string string_array(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += (i ? ", " : "") + json_quote(texts[i]);
  }
  return out + "]";
}

std::string files_object(const CatalogueFamily& family, std::string_view indent) {
  std::string out = "{";
  for (std::size_t i = 0; i < family.files.size(); ++i) {
    // The comma goes before each entry but the first, which leaves none trailing. `indent` is that
    // of the closing brace, and entries stand two spaces deeper.
    out += (i ? ",\n" : "\n") + std::string(indent) + "  " + json_quote(family.files[i].first) +
           ": " + json_quote(family.files[i].second);
  }
  return out + "\n" + std::string(indent) + "}";
}

std::string document(const std::vector<std::string>& items) {
  std::string out = "{\n  \"kind\": \"webfonts#webfontList\",\n  \"items\": [";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\n" : "\n") + items[i];
  // With no items the bracket closes on the same line, as "items": [].
  return out + (items.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

std::string small_item(const CatalogueFamily& family) {
  std::string out = "    {\n      \"kind\": \"webfonts#webfont\",\n      \"family\": " +
                    json_quote(family.family) +
                    ",\n      \"category\": " + json_quote(family.category) +
                    ",\n      \"variants\": " + string_array(family.variants) +
                    ",\n      \"subsets\": " + string_array(family.subsets) +
                    ",\n      \"version\": " + json_quote(family.version) + ",\n";
  if (family.modified) out += "      \"modified\": " + json_quote(*family.modified) + ",\n";
  return out + "      \"files\": " + files_object(family, "      ") + "\n    }";
}

// Members in the service's own order, the unknown ones among them.
std::string realistic_item(const CatalogueFamily& family, std::size_t index) {
  // The date is made from the item's place in the list: index 12 gives month 1 + 12 % 9 = 4 and
  // day 12, so "2023-04-12". Months stay within 01 to 09 and days within 10 to 19, so it is a real
  // date for any index.
  std::string out = "    {\n      \"family\": " + json_quote(family.family) +
                    ",\n      \"variants\": " + string_array(family.variants) +
                    ",\n      \"subsets\": " + string_array(family.subsets) +
                    ",\n      \"version\": " + json_quote(family.version) +
                    ",\n      \"lastModified\": \"2023-0" + std::to_string(1 + index % 9) + "-1" +
                    std::to_string(index % 10) + "\",\n";
  if (family.modified) out += "      \"modified\": " + json_quote(*family.modified) + ",\n";
  out += "      \"files\": " + files_object(family, "      ") +
         ",\n      \"category\": " + json_quote(family.category) +
         ",\n      \"kind\": \"webfonts#webfont\",\n      \"menu\": " +
         json_quote(family.files.empty() ? "" : family.files.front().second);
  // Of the made-up variant lists only those of nine and eighteen styles are long enough. The
  // member puts nested objects and a negative fraction in the way of a reader that has to skip it.
  if (family.variants.size() > 4) {
    out +=
        ",\n      \"axes\": [\n        {\"tag\": \"wght\", \"start\": 100, \"end\": 900},\n"
        "        {\"tag\": \"slnt\", \"start\": -10.5, \"end\": 0}\n      ]";
  }
  return out + "\n    }";
}

}  // namespace

CatalogueFamily catalogue_family(std::string family, std::string category,
                                 std::vector<std::pair<std::string, std::string>> files) {
  CatalogueFamily result;
  result.family = std::move(family);
  result.category = std::move(category);
  // The variants must be copied out before `files` is moved from on the next line. Subsets and
  // version keep the defaults of the struct.
  for (const auto& [variant, address] : files) result.variants.push_back(variant);
  result.files = std::move(files);
  return result;
}

std::string variant_name(std::string_view weight, bool italic) {
  if (weight == "400") return italic ? "italic" : "regular";
  return std::string(weight) + (italic ? "italic" : "");
}

std::string family_folder(std::string_view family) {
  std::string name;
  for (char c : family) {
    // Only A to Z are lowered, without regard to the locale; bytes of a UTF-8 name outside ASCII
    // pass through unchanged.
    if (c != ' ') name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return name;
}

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string small_catalogue_json(const std::vector<CatalogueFamily>& families) {
  std::vector<std::string> items;
  for (const CatalogueFamily& family : families) items.push_back(small_item(family));
  return document(items);
}

std::vector<CatalogueFamily> realistic_families(std::size_t count, std::string_view file_base) {
  // Seeded afresh on each call, so a longer list begins with the same families as a shorter one
  // with the same `file_base`.
  Dice dice(20240611);
  std::vector<CatalogueFamily> families;
  for (std::size_t index = 0; index < count; ++index) {
    CatalogueFamily family;
    family.family = made_up_name(index, dice);
    family.category = CATEGORIES[dice.roll(CATEGORIES.size())];
    family.variants = made_up_variants(dice);
    family.subsets = made_up_subsets(dice);
    family.version = "v" + std::to_string(1 + dice.roll(30));
    // For example "/s/cecebasans/v7/" after the base, for "Ceceba Sans" at version v7. The name
    // and version must be settled before this.
    const std::string directory =
        std::string(file_base) + "/s/" + family_folder(family.family) + "/" + family.version + "/";
    for (const std::string& variant : family.variants) {
      family.files.emplace_back(variant, directory + file_stem(dice) + ".ttf");
    }
    families.push_back(std::move(family));
  }
  return families;
}

std::string realistic_catalogue_json(const std::vector<CatalogueFamily>& families) {
  std::vector<std::string> items;
  // The index passed on is the place in this list, so reordering the families changes their
  // "lastModified".
  for (std::size_t i = 0; i < families.size(); ++i) items.push_back(realistic_item(families[i], i));
  return document(items);
}

std::string realistic_catalogue_json(std::size_t count, std::string_view file_base) {
  return realistic_catalogue_json(realistic_families(count, file_base));
}

}  // namespace glyphmark::testing
