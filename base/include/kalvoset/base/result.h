// The one error convention of the program: a function that can fail returns Result<T>,
// either a value or an Error that says why, in words fit for the user. It has the shape of
// std::expected (has_value, value, error, operator*, operator->), which one of the two
// compilers the project builds with does not offer yet.
//
//   Result<std::string> read_font(const std::string& name);
//   auto bytes = read_font(name);
//   if (!bytes) return Failure(bytes.error());
//   use(*bytes);
//
// KALVOSET_TRY(expr) returns the error of a failed Result from the calling function;
// KALVOSET_TRY_ASSIGN(decl, expr) does the same and else gives the value to decl.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace kalvoset {

// What went wrong: a message for the user, and the system's error number where there is one.
struct Error {
  std::string message;
  int code = 0;  // errno value, 0 when the failure is not the system's
};

// The failed side of a Result, as std::unexpected is for std::expected.
template <class E = Error>
class Failure {
 public:
  explicit Failure(E e) : error_(std::move(e)) {}
  E& error() & { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};
Failure(const char*)->Failure<Error>;
Failure(std::string)->Failure<Error>;

// Shorthand for the common case: a failure with a message (and an errno value).
inline Failure<Error> fail(std::string message, int code = 0) {
  return Failure<Error>(Error{std::move(message), code});
}

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, Result>) Result(U&& value)
      : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <class G>
  Result(Failure<G> f) : v_(std::in_place_index<1>, E(std::move(f).error())) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <class U>
  T value_or(U&& other) const& {
    return has_value() ? value() : T(std::forward<U>(other));
  }

  E& error() & {
    assert(!has_value());
    return std::get<1>(v_);
  }
  const E& error() const& {
    assert(!has_value());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(v_));
  }

  // As for std::expected: equal to a value when it holds one that is equal.
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Result>) friend bool operator==(
      const Result& result, const U& value) {
    return result.has_value() && result.value() == value;
  }

 private:
  std::variant<T, E> v_;
};

// A Result that carries no value: success, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G>
  Result(Failure<G> f) : failed_(true), error_(std::move(f).error()) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }

  E& error() & {
    assert(!has_value());
    return error_;
  }
  const E& error() const& {
    assert(!has_value());
    return error_;
  }
  E&& error() && {
    assert(!has_value());
    return std::move(error_);
  }

 private:
  bool failed_ = false;
  E error_{};
};

using Status = Result<void>;

}  // namespace kalvoset

// Evaluates a Result; on failure returns its error from the calling function.
#define KALVOSET_TRY(expr)                                                 \
  do {                                                                     \
    auto&& kalvoset_try_result_ = (expr);                                  \
    if (!kalvoset_try_result_)                                             \
      return ::kalvoset::Failure(std::move(kalvoset_try_result_).error()); \
  } while (false)

// Evaluates a Result; on failure returns its error from the calling function, else gives its
// value to decl (a declaration or a variable):
//   KALVOSET_TRY_ASSIGN(const int key, con.key_wait());
#define KALVOSET_TRY_ASSIGN(decl, expr) \
  KALVOSET_TRY_ASSIGN_IMPL_(KALVOSET_TRY_CONCAT_(kalvoset_try_value_, __LINE__), decl, expr)
#define KALVOSET_TRY_CONCAT_(a, b) KALVOSET_TRY_CONCAT_IMPL_(a, b)
#define KALVOSET_TRY_CONCAT_IMPL_(a, b) a##b
#define KALVOSET_TRY_ASSIGN_IMPL_(tmp, decl, expr)              \
  auto tmp = (expr);                                            \
  if (!tmp) return ::kalvoset::Failure(std::move(tmp).error()); \
  decl = std::move(tmp).value()
