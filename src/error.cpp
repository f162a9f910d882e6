/*
 * Holds a message with an optional chain of causes and renders it as the outermost message alone
 * or as the whole chain. A cause is moved into a shared const Error when the outer one is made,
 * and long_form follows the links from there, outermost first.
 */
#include "error.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

namespace glyphmark {

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

Error Error::from_errno(int errno_value) {
  Error error(std::strerror(errno_value));
  error.errno_value_ = errno_value;
  return error;
}

std::string short_form(const Error& error) {
  return error.message();
}

namespace {

// Appends `text` with every line after the first indented by `indent`.
void append_indented(std::string& out, const std::string& text, const std::string& indent) {
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
}

}  // namespace

std::string long_form(const Error& error) {
  std::string out = error.message();
  std::vector<const Error*> causes;
  for (const Error* c = error.cause(); c; c = c->cause()) causes.push_back(c);
  if (causes.empty()) return out;

  out += "\n\nCaused by:";
  if (causes.size() == 1) {
    out += "\n    ";
    append_indented(out, causes[0]->message(), "    ");
    return out;
  }
  // Several causes are numbered from 0. The number takes five columns and ": " two more, hence the
  // seven spaces that line up the later lines of a message.
  for (std::size_t i = 0; i < causes.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "\n%5zu: ", i);
    out += number;
    append_indented(out, causes[i]->message(), "       ");
  }
  return out;
}

}  // namespace glyphmark
