#pragma once
// The preview page: one block per style of a family, each showing the sample
// text, with the family's stylesheet linked from the CSS API.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glyphmark {

// Builds the page and calls `handler` with it once, before returning. The
// document lives only for that call. Variant order does not matter.
// `css_base` is the CSS API's scheme, host and port, without a trailing "/".
void generate(std::string_view family, const std::vector<std::string>& variants,
              std::string_view text, double size, bool dark, std::string_view css_base,
              const std::function<void(const std::string& document)>& handler);

// `css_base`, then "/css?family=" and the family value ("Family:400,400i,700")
// as it stands.
std::string get_font_url(std::string_view css_base, std::string_view family_value);

// The style code of a variant name: "700italic" gives "700i", "regular" "400",
// "italic" "400i".
std::string get_style(std::string_view variant);

}  // namespace glyphmark
