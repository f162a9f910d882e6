// Any bytes given to the font check end in a verdict, within the per-input
// time-out however large the directories the bytes claim; only what begins
// with a font's signature is accepted; and the verdict is the same when the
// bytes are checked again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "store/font_check.hpp"

namespace {

[[noreturn]] void fault(const char* what, std::string_view input) {
  std::fprintf(stderr, "font_check_fuzz: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> problem = glyphmark::font_file_problem(file);
  if (!problem && !glyphmark::is_font_signature(file.substr(0, glyphmark::FONT_SIGNATURE_SIZE)))
    fault("accepted without a font's signature", file);
  if (problem && problem->empty()) fault("refused without a word", file);
  if (glyphmark::font_file_problem(file) != problem) fault("a second verdict differs", file);
  return 0;
}
