#pragma once
// Standard error as it arrives, cut into whole lines for one notification.

#include <string>
#include <string_view>

namespace glyphmark::launcher {

class LineBurst {
 public:
  void add(std::string_view bytes) { text_.append(bytes); }

  // The whole lines gathered so far, joined by line feeds without the last
  // one, and forgets them. An unfinished line waits for the rest unless this
  // is the end of the output.
  std::string take(bool at_end);

 private:
  std::string text_;
};

}  // namespace glyphmark::launcher
