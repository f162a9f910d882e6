/*
 * Carries the outcome of a call that may fail, success or an Error but not both, so that failures
 * travel as return values. Callers test ok() or the bool conversion before reading either side,
 * and [[nodiscard]] lets the compiler warn when an outcome is dropped.
 */
#pragma once
// Result<T>: a value or an Error. Result<void> is success or an Error.

#include <optional>
#include <utility>
#include <variant>

#include "base/error.hpp"

namespace glyphmark {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // On a temporary or moved Result the value is moved out, so `std::move(r).value()` also serves a
  // move-only T.
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  // Requires !ok(): an empty optional has no Error to refer to.
  const Error& error() const& { return *error_; }
  Error&& error() && { return *std::move(error_); }

 private:
  std::optional<Error> error_;
};

// The success value of Result<void>.
inline Result<void> success() {
  return {};
}

}  // namespace glyphmark
