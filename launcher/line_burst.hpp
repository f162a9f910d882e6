#pragma once
// Standard error as it arrives, cut into whole lines for one notification,
// with a bound on what is held and shown whatever the program prints.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace glyphmark::launcher {

// What one notification shows of the lines: the first ones, then how many
// more there were. A few lines say what happened; the rest is in the journal.
constexpr std::size_t BODY_LINES = 8;
constexpr std::size_t BODY_BYTES = 2048;
// How many of the last lines a crash shows.
constexpr std::size_t LAST_LINES = 5;

// The lines as shown: valid UTF-8 (each bad byte replaced, a NUL as \u{0}),
// at most BODY_BYTES of text, a cut line ending in "…", and "… and N more
// lines" for those left out, `more` of them left out already.
std::string shown_lines(const std::vector<std::string>& lines, std::size_t more = 0);

class LineBurst {
 public:
  void add(std::string_view bytes);

  // The whole lines gathered so far as shown_lines shows them, and forgets
  // them; empty when there are none. An unfinished line waits for the rest
  // unless this is the end of the output.
  std::string take(bool at_end);

  // The last LAST_LINES lines, the unfinished one too, as shown_lines shows
  // them, and forgets the burst under way: what a crash shows in its place.
  struct Last {
    std::string lines;
    std::size_t left_out = 0;  // lines of the burst before these, not shown
  };
  Last take_last();

 private:
  void end_line();

  // Each line is held to its first bytes: a few more than can be shown, so
  // that a line held short is always shown cut.
  std::vector<std::string> lines_;  // the first of this burst
  std::size_t more_ = 0;            // lines of this burst not held
  std::string partial_;             // the line not yet finished
  std::deque<std::string> last_;
};

}  // namespace glyphmark::launcher
