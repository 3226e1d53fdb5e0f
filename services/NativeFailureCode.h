#pragma once

#include <exception>
#include <string>
#include <string_view>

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
