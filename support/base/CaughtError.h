#pragma once

#include <exception>
#include <optional>
#include <type_traits>

namespace kw {

// What `read` makes of the captured error when it is an `E` (a type derived
// from `E` counts as one), or none when there is no error or it is of
// another type. `read` sees the error in place, so `E` may be a base such
// as std::exception; what it returns must not refer into the error.
//
// The language offers no way to look into an exception_ptr other than
// throwing it again, so this is the one place that does so to learn a type:
// callers ask here for the type whose details they read (a backend
// failure's status, a file error's text) instead of each writing its own
// try, re-throw and catch. The stable code and kind of any failure come
// from `NativeFailureCode::classify` (services) above this layer.
template <class E, class Read>
auto readCaught(const std::exception_ptr& error, Read&& read)
    -> std::optional<std::decay_t<std::invoke_result_t<Read, const E&>>> {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const E& caught) {
    return read(caught);
  } catch (...) {
    // Of another type, which is the answer; the error itself stays in `error`.
    return std::nullopt;
  }
}

// The captured error as an `E` (a copy, so it outlives `error`, sliced to
// `E`), or none when there is no error or it is of another type.
template <class E>
std::optional<E> caughtAs(const std::exception_ptr& error) {
  return readCaught<E>(error, [](const E& caught) { return caught; });
}

}  // namespace kw
