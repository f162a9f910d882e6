#include "line_burst.hpp"

#include <glib.h>

#include <algorithm>

#include "base/glib_glue.hpp"

namespace glyphmark::launcher {

namespace {

// Past what can be shown by the longest UTF-8 sequence but one, so that a
// character the hold cuts in two falls after the cut made for showing.
constexpr std::size_t HELD_LINE_BYTES = BODY_BYTES + 3;

std::string valid_text(std::string_view raw) {
  std::string text;
  for (;;) {
    const std::size_t nul = raw.find('\0');
    const std::string_view piece = raw.substr(0, nul);
    if (!piece.empty()) {
      GCharPtr valid(g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size())));
      text += valid.get();
    }
    if (nul == std::string_view::npos) return text;
    text += "\\u{0}";
    raw.remove_prefix(nul + 1);
  }
}

// The longest start of valid UTF-8 `text` of at most `size` bytes that ends
// between two characters.
std::size_t character_end(const std::string& text, std::size_t size) {
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return size;
}

}  // namespace

std::string shown_lines(const std::vector<std::string>& lines, std::size_t more) {
  std::string body;
  std::size_t room = BODY_BYTES;
  bool first = true;
  for (const std::string& line : lines) {
    if (room == 0) {
      ++more;
      continue;
    }
    std::string text = valid_text(line);
    const bool cut = text.size() > room;
    if (cut) text.resize(character_end(text, room));
    room -= text.size();
    if (!first) body += '\n';
    first = false;
    body += text;
    if (cut) body += "…";
  }
  if (more == 1) body += "\n… and 1 more line";
  if (more > 1) body += "\n… and " + std::to_string(more) + " more lines";
  return body;
}

void LineBurst::add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    partial_.append(piece.substr(0, HELD_LINE_BYTES - partial_.size()));
    if (end == std::string_view::npos) return;
    end_line();
    bytes.remove_prefix(end + 1);
  }
}

void LineBurst::end_line() {
  last_.push_back(partial_);
  if (last_.size() > LAST_LINES) last_.pop_front();
  if (lines_.size() < BODY_LINES) {
    lines_.push_back(std::move(partial_));
  } else {
    ++more_;
  }
  partial_.clear();
}

std::string LineBurst::take(bool at_end) {
  if (at_end && !partial_.empty()) end_line();
  std::string body = shown_lines(lines_, more_);
  lines_.clear();
  more_ = 0;
  return body;
}

LineBurst::Last LineBurst::take_last() {
  if (!partial_.empty()) end_line();
  const std::size_t in_burst = lines_.size() + more_;
  Last last{shown_lines({last_.begin(), last_.end()}), in_burst - std::min(in_burst, last_.size())};
  lines_.clear();
  more_ = 0;
  return last;
}

}  // namespace glyphmark::launcher
