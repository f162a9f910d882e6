#include "line_burst.hpp"

namespace glyphmark::launcher {

std::string LineBurst::take(bool at_end) {
  std::size_t end = at_end ? text_.size() : text_.rfind('\n') + 1;  // npos + 1 is 0
  std::string lines = text_.substr(0, end);
  text_.erase(0, end);
  if (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

}  // namespace glyphmark::launcher
