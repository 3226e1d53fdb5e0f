#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "support/base/CodedError.h"

namespace kw {

// An error type that computes its own failure code; one that is not valid
// is reported as "unknown:codedfailure".
class NativeCodedFailure : public CodedError {
 public:
  virtual std::string failureCode() const = 0;

  std::string_view failureKind() const noexcept override { return "codedfailure"; }
  std::optional<std::string> carriedCode() const final { return failureCode(); }
};

// What a caught failure is, for the callers that branch on it. The
// details of one type (a backend failure's status) come from `caughtAs`
// (support/base/CaughtError.h).
enum class FailureKind {
  none,          // nothing failed: a null exception_ptr
  cancellation,  // the task was cancelled (CancellationError)
  coded,         // an error type of the program's own (CodedError): NativeError, BackendFailure, ...
  system,        // a std::system_error that is not one of the program's own
  other,         // any other std::exception, or a thrown value that is none
};

// A caught failure's kind and its stable code.
struct NativeFailure {
  FailureKind kind = FailureKind::none;
  std::string code;  // as NativeFailureCode::of gives it; "unknown:none" for none

  bool cancelled() const noexcept { return kind == FailureKind::cancellation; }
};

// Turns any error into a short, stable failure code such as
// "voice_playback_rejected" or "unknown:nativeerror", so that every
// subsystem logs and reports its failures the same way.
struct NativeFailureCode {
  // The code of the error being handled (call inside a catch block), or of
  // the given captured error. The first rule that applies gives it:
  // - a cancellation: "cancelled";
  // - a CodedError (every error type of the program's own, in any layer):
  //   the code it carries when that is a valid code, else "unknown:" and
  //   its kind ("unknown:backendfailure", "unknown:jsonerror");
  // - a std::system_error: its category's name, ":" and its number
  //   ("generic:13"), the name keeping its letter case;
  // - a type with a word (below): "unknown:" and the word;
  // - any other: "unknown:" and the standard exception type it derives from
  //   ("unknown:invalid_argument", "unknown:exception"), or
  //   "unknown:nonstandard" when it is not a std::exception at all.
  static std::string of(const std::exception_ptr& error);
  static std::string of(const std::exception& error);

  // The kind and code of the captured error, or of the error being handled
  // (call inside a catch block): what a caller asks instead of throwing the
  // error again to learn its type. The code is the one `of` gives.
  static NativeFailure classify(const std::exception_ptr& error);
  static NativeFailure classifyCurrent();

  // A word for a type that cannot carry its kind itself: the platform's,
  // which sit below every library of the program and know nothing of
  // CodedError, and other libraries'. Codes are compared across releases
  // and counted by the report limits, so the word is written down, never
  // derived from the type's name, and renaming the type keeps it. The
  // platform's types have theirs built in; other code registers a type once
  // at start-up (any thread may report meanwhile).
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
