#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

// The failure of a command's own logic; sent to the page as {"code","message"} in that order.
struct CommandError {
  std::string code;
  std::string message;

  bool operator==(const CommandError&) const = default;
};

// A missing or mistyped argument: sent to the page as a plain text, not as an object.
struct ArgumentError {
  std::string text;

  bool operator==(const ArgumentError&) const = default;
};

template <class E>
struct Err {
  E error;
};

template <class T, class E>
class Result;

template <class X>
inline constexpr bool is_result_or_err = false;
template <class T, class E>
inline constexpr bool is_result_or_err<Result<T, E>> = true;
template <class E>
inline constexpr bool is_result_or_err<Err<E>> = true;

template <class E>
Err<std::decay_t<E>> err(E&& error) {
  return {std::forward<E>(error)};
}

// A value or the reason there is none. Lower layers use a plain text as the error; commands use CommandError.
template <class T, class E = CommandError>
class [[nodiscard]] Result;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // Anything that makes a T is a value; anything that makes only an E is an error. When both could be made
  // (a text value with a text error), the error must be spelled err(...).
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !is_result_or_err<std::remove_cvref_t<U>>)
  Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  template <class U>
    requires(std::is_constructible_v<E, U &&> && !std::is_constructible_v<T, U &&> &&
             !is_result_or_err<std::remove_cvref_t<U>>)
  Result(U&& error) : state_(std::in_place_index<1>, E(std::forward<U>(error))) {}

  template <class E2>
    requires std::is_constructible_v<E, E2&&>
  Result(Err<E2> error) : state_(std::in_place_index<1>, E(std::move(error.error))) {}

  template <class T2, class E2>
    requires(!std::is_same_v<Result<T2, E2>, Result> && std::is_constructible_v<T, T2 &&> &&
             std::is_constructible_v<E, E2 &&>)
  Result(Result<T2, E2> other)
      : state_(other.ok() ? State(std::in_place_index<0>, T(std::move(other).value()))
                          : State(std::in_place_index<1>, E(std::move(other).error()))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  using State = std::variant<T, E>;
  State state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class U>
    requires(std::is_constructible_v<E, U &&> && !is_result_or_err<std::remove_cvref_t<U>>)
  Result(U&& error) : error_(E(std::forward<U>(error))) {}
  template <class E2>
    requires std::is_constructible_v<E, E2&&>
  Result(Err<E2> error) : error_(E(std::move(error.error))) {}
  template <class E2>
    requires(!std::is_same_v<E, E2> && std::is_constructible_v<E, E2 &&>)
  Result(Result<void, E2> other) {
    if (!other.ok()) error_.emplace(std::move(other).error());
  }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace velmora
