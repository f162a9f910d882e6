#include "base/error.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/quote.hpp"

namespace glyphmark {

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

Error Error::from_errno(int errno_value) {
  Error error(std::strerror(errno_value));
  error.errno_value_ = errno_value;
  return error;
}

namespace {

// Appends `text` made terminal_safe, line by line, with every line
// after the first indented by `indent`: messages come from servers and
// certificates too, and must not reach a terminal raw.
void append_indented(std::string& out, std::string_view text, std::string_view indent) {
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    out += terminal_safe(text.substr(start, end - start));
    if (end == std::string_view::npos) return;
    out += '\n';
    out += indent;
    start = end + 1;
  }
}

}  // namespace

std::string short_form(const Error& error) {
  std::string out;
  append_indented(out, error.message(), "");
  return out;
}

std::string long_form(const Error& error) {
  std::string out = short_form(error);
  std::vector<const Error*> causes;
  for (const Error* c = error.cause(); c; c = c->cause()) causes.push_back(c);
  if (causes.empty()) return out;

  out += "\n\nCaused by:";
  if (causes.size() == 1) {
    out += "\n    ";
    append_indented(out, causes[0]->message(), "    ");
    return out;
  }
  for (std::size_t i = 0; i < causes.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "\n%5zu: ", i);
    out += number;
    append_indented(out, causes[i]->message(), "       ");
  }
  return out;
}

}  // namespace glyphmark
