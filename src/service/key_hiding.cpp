#include "service/key_hiding.hpp"

#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/quote.hpp"

namespace glyphmark {

namespace {

constexpr std::string_view KEY_SHOWN_AS = "[API key]";
// Where a message cuts a quoted text short.
constexpr std::string_view CUT = "\u2026";
constexpr std::size_t SHOWS_THE_KEY = 8;
constexpr std::size_t TELLS_NOTHING = 3;
// Other characters that may stand between two of the key's and still leave
// it readable.
constexpr std::size_t MOST_BETWEEN = 3;

// One character of a line as the terminal shows it, or one escape, which
// shows as several.
struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  // An escape or white space: any number of them may stand inside the key
  // without hiding it from a reader.
  bool filler = false;
};

// The length of the escape terminal_safe writes at the start of `text` (which
// begins with a backslash); 1 for a backslash that begins none.
std::size_t escape_length(std::string_view text) {
  if (text.size() < 2) return 1;
  switch (text[1]) {
    case 'n':
    case 't':
    case 'r':
    case '\\':
    case '"':
    case '\'':
      return 2;
    case 'x':
      return std::min<std::size_t>(4, text.size());
    case 'u':
      if (text.size() > 2 && text[2] == '{') {
        const std::size_t close = text.find('}');
        if (close != std::string_view::npos) return close + 1;
      }
      return 1;
  }
  return 1;
}

std::vector<Piece> pieces_of(std::string_view shown) {
  std::vector<Piece> pieces;
  for (std::size_t at = 0; at < shown.size();) {
    Piece piece{at, at, false};
    if (shown[at] == '\\') {
      piece.end = at + escape_length(shown.substr(at));
      piece.filler = true;
    } else {
      // terminal_safe's output is valid UTF-8.
      piece.end = static_cast<std::size_t>(g_utf8_next_char(shown.data() + at) - shown.data());
      piece.filler = g_unichar_isspace(g_utf8_get_char(shown.data() + at));
    }
    pieces.push_back(piece);
    at = piece.end;
  }
  return pieces;
}

// The longest stretch of the key's characters in order that begins at a
// piece: how many, and the piece of the last.
struct Stretch {
  std::size_t length = 0;
  std::size_t last = 0;
};

class KeyFinder {
 public:
  KeyFinder(std::string_view shown, std::string_view key)
      : shown_(shown), key_(key), pieces_(pieces_of(shown)), from_(pieces_.size() * key.size()) {
    // From the end, so that every stretch that can follow a piece is known.
    for (std::size_t at = pieces_.size(); at-- > 0;) {
      for (std::size_t in_key = 0; in_key < key_.size(); ++in_key) {
        if (is(at, key_[in_key])) from_[at * key_.size() + in_key] = follow(at, in_key);
      }
    }
  }

  const std::vector<Piece>& pieces() const { return pieces_; }

  Stretch longest_from(std::size_t at) const {
    Stretch longest;
    for (std::size_t in_key = 0; in_key < key_.size(); ++in_key) {
      const Stretch& stretch = from_[at * key_.size() + in_key];
      if (stretch.length > longest.length) longest = stretch;
    }
    return longest;
  }

  // Whether only fillers stand between the piece and a cut.
  bool cut_after(std::size_t at) const {
    for (std::size_t next = at + 1; next < pieces_.size(); ++next) {
      if (!pieces_[next].filler) return text(next) == CUT;
    }
    return false;
  }

  std::string_view text(std::size_t at) const {
    return shown_.substr(pieces_[at].begin, pieces_[at].end - pieces_[at].begin);
  }

 private:
  bool is(std::size_t at, char c) const {
    return !pieces_[at].filler && text(at) == std::string_view(&c, 1);
  }

  // The stretch that begins with the piece at `at` as the key's character
  // `in_key`.
  Stretch follow(std::size_t at, std::size_t in_key) const {
    Stretch best{1, at};
    if (in_key + 1 == key_.size()) return best;
    std::size_t between = 0;
    for (std::size_t next = at + 1; next < pieces_.size() && between <= MOST_BETWEEN; ++next) {
      if (pieces_[next].filler) continue;
      if (is(next, key_[in_key + 1])) {
        const Stretch& rest = from_[next * key_.size() + in_key + 1];
        if (rest.length + 1 > best.length) best = {rest.length + 1, rest.last};
      }
      ++between;
    }
    return best;
  }

  std::string_view shown_;
  std::string_view key_;
  std::vector<Piece> pieces_;
  std::vector<Stretch> from_;  // by piece, then by place in the key
};

std::string line_without_key(std::string_view line, std::string_view key) {
  const std::string shown = terminal_safe(line);
  const KeyFinder finder(shown, key);
  std::string out;
  for (std::size_t at = 0; at < finder.pieces().size();) {
    const Stretch stretch = finder.longest_from(at);
    if (stretch.length >= SHOWS_THE_KEY ||
        (stretch.length > TELLS_NOTHING && finder.cut_after(stretch.last))) {
      out += KEY_SHOWN_AS;
      at = stretch.last + 1;
    } else {
      out += finder.text(at++);
    }
  }
  return out;
}

}  // namespace

// Escaping each line here first leaves nothing for the escaping on the way
// out to do (terminal_safe leaves its own output as it is), so that no escape
// it would add can join pieces of the key.
std::string without_key(std::string_view text, std::string_view key) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    out += line_without_key(text.substr(start, end - start), key);
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

Error without_key(const Error& error, std::string_view key) {
  std::string message = without_key(error.message(), key);
  if (!error.cause()) return Error(std::move(message));
  return Error(std::move(message), without_key(*error.cause(), key));
}

}  // namespace glyphmark
