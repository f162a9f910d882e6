#pragma once
// The API key taken out of messages: a server can repeat the request, key and
// all, in what it sends back, cut short or split up by whatever it likes, and
// the reader's messages quote what it sent.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace glyphmark {

// `text` line by line as the terminal will show it (terminal_safe), with
// "[API key]" in place of every stretch that could tell the key: 8 or more of
// its characters in its order, from anywhere in it, whatever stands between
// them as long as that is escapes (as the terminal shows them), white space
// and at most 3 other characters at a time; or 4 or more of them right before
// a "…" that cuts a quote short, since a cut leaves a start with the rest
// missing. Fewer tell little of a 39-character key, and hiding them would
// start hiding ordinary words and numbers.
std::string without_key(std::string_view text, std::string_view key);

// The error with every message of its chain without the key.
Error without_key(const Error& error, std::string_view key);

}  // namespace glyphmark
