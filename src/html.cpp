// Not written yet.
#include "html.hpp"

namespace glyphmark {
// The handler is called once, with an empty string, before this returns, so it runs on the
// caller's stack.
void generate(std::string_view, const std::vector<std::string>&, std::string_view, double, bool, const std::function<void(const std::string&)>& handler) { handler(""); }
std::string get_font_url(std::string_view) { return {}; }
std::string get_style(std::string_view) { return {}; }
}  // namespace glyphmark
