#pragma once
// Errors are values: a short lower-case context message and an optional
// cause, itself an Error, so a chain can be of any length.

#include <memory>
#include <string>

namespace glyphmark {

class Error {
 public:
  explicit Error(std::string message);
  Error(std::string message, Error cause);

  // An operating-system error passed up unchanged: its own text (strerror)
  // and its errno value.
  static Error from_errno(int errno_value);

  const std::string& message() const { return message_; }
  // The next error in the chain, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The errno value of an operating-system error, else 0.
  int errno_value() const { return errno_value_; }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;  // immutable, so copies may share it
  int errno_value_ = 0;
};

// Both forms show each message made terminal_safe(), line breaks kept, so
// that no server or certificate text can drive the terminal.

// The outermost message alone.
std::string short_form(const Error& error);

// The message; then, if there are causes, a blank line, "Caused by:" and one
// line per cause, outermost first: indented four spaces when there is a single
// cause, numbered from 0 ("    0: ") when there are several. Continuation
// lines of a multi-line cause are indented to line up with its first line.
std::string long_form(const Error& error);

}  // namespace glyphmark
