#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace kw {

// An error type that knows its own failure code.
class NativeCodedFailure {
 public:
  virtual ~NativeCodedFailure() = default;
  virtual std::string failureCode() const = 0;
};

// Turns any error into a short, stable failure code such as
// "voice_playback_rejected" or "unknown:nativeerror", so that every
// subsystem logs and reports its failures the same way.
struct NativeFailureCode {
  // The code of the error being handled (call inside a catch block), or of
  // the given captured error.
  static std::string of(const std::exception_ptr& error);
  static std::string of(const std::exception& error);

  // The word an error type is reported by when no other rule gives its code:
  // "unknown:" and the word. Codes are compared across releases and counted
  // by the report limits, so the word is written down, never derived from
  // the type's name, and renaming the type keeps it. The error types of the
  // support layer have theirs built in; a layer above registers its own
  // types once at start-up (any thread may report meanwhile). A type without
  // a word is reported by the standard exception type it derives from
  // ("unknown:invalid_argument", "unknown:exception"), or "unknown:nonstandard"
  // when it is not a std::exception at all.
  //
  // Throws std::invalid_argument unless the word is 1 to 100 of "a"-"z",
  // "0"-"9", "_", "." and "-", and std::logic_error when the type already has
  // another word.
  template <class E>
  static void registerType(std::string_view word) {
    registerType(typeid(E), word);
  }
  static void registerType(const std::type_info& type, std::string_view word);

  // Keeps ASCII letters, digits, "_", "." and "-", turns every other
  // character (grapheme cluster) into one "_", keeps the first 100
  // characters; the empty result becomes "none".
  static std::string sanitize(std::string_view text);

  // "[a-z0-9][a-z0-9_.:-]{0,119}" on the whole text.
  static bool isValid(std::string_view code) noexcept;
  // "[A-Za-z0-9_.:-]{1,120}" on the whole text: what reports accept as code
  // and stage.
  static bool isReportField(std::string_view text) noexcept;
};

}  // namespace kw
