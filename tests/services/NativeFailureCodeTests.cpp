#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "services/NativeFailureCode.h"
#include "services/PosixError.h"
#include "support/async/CancellationError.h"
#include "support/base/CaughtError.h"
#include "support/base/CodedError.h"
#include "support/base/LocalFileError.h"
#include "support/base/NativeError.h"
#include "support/json/JSON.h"

namespace {

using kw::NativeFailureCode;

struct SelfCoded : std::runtime_error, kw::NativeCodedFailure {
  explicit SelfCoded(std::string coded) : std::runtime_error("coded"), code(std::move(coded)) {}
  std::string failureCode() const override { return code; }
  std::string code;
};

// Types reported by the words they were registered with, whatever their
// names: the codes their reports carried before a rename stay the same.
namespace deep::inside {
struct RenamedThing : std::exception {};
}  // namespace deep::inside

struct NotAnException {};

// An error type of the program's own that carries a code, or only its kind.
struct CarriesCode : std::runtime_error, kw::CodedError {
  explicit CarriesCode(std::optional<std::string> carried) : std::runtime_error("x"), code(std::move(carried)) {}
  std::string_view failureKind() const noexcept override { return "carriescode"; }
  std::optional<std::string> carriedCode() const override { return code; }
  std::optional<std::string> code;
};
// Thrown as it is, without std::exception.
struct BareCoded : kw::CodedError {
  std::string_view failureKind() const noexcept override { return "barecoded"; }
  std::optional<std::string> carriedCode() const override { return "bare_failure"; }
};

// Types without a word.
struct UnnamedArgumentError : std::invalid_argument {
  UnnamedArgumentError() : std::invalid_argument("x") {}
};
struct UnnamedError : std::exception {};
struct UnnamedThrownValue {};

template <typename E>
std::string codeOf(E error) {
  return NativeFailureCode::of(std::make_exception_ptr(std::move(error)));
}

class SystemCategoryWithSpaces : public std::error_category {
 public:
  const char* name() const noexcept override { return "My Domain/Errors"; }
  std::string message(int) const override { return "failed"; }
};

TEST(NativeFailureCode, MapsEveryKindOfError) {
  static const SystemCategoryWithSpaces spaced;
  EXPECT_EQ(codeOf(kw::CancellationError()), "cancelled");
  EXPECT_EQ(codeOf(SelfCoded("helper_exit")), "helper_exit");
  EXPECT_EQ(codeOf(SelfCoded("Not Valid")), "unknown:codedfailure");
  EXPECT_EQ(codeOf(kw::NativeError("backend_not_connected")), "backend_not_connected");
  EXPECT_EQ(codeOf(kw::NativeError("not connected yet")), "unknown:nativeerror");
  EXPECT_EQ(codeOf(kw::NativeError("A sentence for people.", "invalid_local_preferences")),
            "invalid_local_preferences");
  EXPECT_EQ(codeOf(kw::NativeError("backend_not_connected", "Bad Code")), "unknown:nativeerror");
  // A backend failure, from the layer above, carries its code down here.
  EXPECT_EQ(codeOf(kw::BackendFailure("not_served")), "not_served");
  EXPECT_EQ(codeOf(kw::BackendFailure("Not_Served")), "unknown:backendfailure");
  // Any error of the program's own: its code, else its kind.
  EXPECT_EQ(codeOf(CarriesCode("helper_exit")), "helper_exit");
  EXPECT_EQ(codeOf(CarriesCode("has space")), "unknown:carriescode");
  EXPECT_EQ(codeOf(CarriesCode(std::nullopt)), "unknown:carriescode");
  EXPECT_EQ(codeOf(BareCoded()), "bare_failure");
  // System errors keep their domain's letter case and their signed number.
  EXPECT_EQ(codeOf(kw::PosixError(EACCES)), "generic:" + std::to_string(EACCES));
  EXPECT_EQ(codeOf(std::system_error(-42, spaced)), "My_Domain_Errors:-42");
  EXPECT_EQ(codeOf(std::out_of_range("x")), "unknown:out_of_range");
  // The support layer's own errors keep the words they always had.
  EXPECT_EQ(codeOf(kw::JSONError("bad", 3)), "unknown:jsonerror");
  // The captured form and the caught form agree.
  EXPECT_EQ(NativeFailureCode::of(kw::BackendFailure("not_served")), "not_served");
}

TEST(NativeFailureCode, TypesAreReportedByTheirWordsNeverByTheirNames) {
  NativeFailureCode::registerType<deep::inside::RenamedThing>("weirdthing_2");
  NativeFailureCode::registerType<NotAnException>("notanexception");
  NativeFailureCode::registerType<NotAnException>("notanexception");  // the same word again is harmless
  EXPECT_EQ(codeOf(deep::inside::RenamedThing()), "unknown:weirdthing_2");
  EXPECT_EQ(codeOf(NotAnException()), "unknown:notanexception");
  // Without a word, the standard type an error derives from names it.
  EXPECT_EQ(codeOf(UnnamedArgumentError()), "unknown:invalid_argument");
  EXPECT_EQ(codeOf(UnnamedError()), "unknown:exception");
  EXPECT_EQ(codeOf(UnnamedThrownValue()), "unknown:nonstandard");

  EXPECT_THROW(NativeFailureCode::registerType<NotAnException>("other"), std::logic_error);
  for (const char* bad : {"", "Upper", "has space", "with:colon"}) {
    EXPECT_THROW(NativeFailureCode::registerType<UnnamedError>(bad), std::invalid_argument) << bad;
  }
  EXPECT_THROW(NativeFailureCode::registerType<UnnamedError>(std::string(101, 'a')), std::invalid_argument);
  EXPECT_EQ(codeOf(UnnamedError()), "unknown:exception");
}

// An error thrown with another nested inside it, as std::throw_with_nested
// makes it: a type derived from the outer one.
template <typename E>
std::exception_ptr nestedInside(E outer) {
  try {
    throw std::runtime_error("inner");
  } catch (...) {
    try {
      std::throw_with_nested(std::move(outer));
    } catch (...) {
      return std::current_exception();
    }
  }
  return nullptr;
}

// Thrown by nobody's rules: no word registered, no standard base.
struct NeverRegistered {};

TEST(NativeFailureCode, ClassifiesEveryKindOfCaughtFailure) {
  using kw::FailureKind;
  static const SystemCategoryWithSpaces spaced;
  struct Case {
    const char* name;
    std::exception_ptr error;
    FailureKind kind;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"none", nullptr, FailureKind::none, "unknown:none"},
      {"cancellation", std::make_exception_ptr(kw::CancellationError()), FailureKind::cancellation, "cancelled"},
      {"backend failure", std::make_exception_ptr(kw::BackendFailure("not_served", 503, true)), FailureKind::coded,
       "not_served"},
      {"backend failure, unusable code", std::make_exception_ptr(kw::BackendFailure("Not_Served")),
       FailureKind::coded, "unknown:backendfailure"},
      {"native error, word", std::make_exception_ptr(kw::NativeError("backend_not_connected")), FailureKind::coded,
       "backend_not_connected"},
      {"native error, sentence and code",
       std::make_exception_ptr(kw::NativeError("A sentence for people.", "invalid_local_preferences")),
       FailureKind::coded, "invalid_local_preferences"},
      {"local file error",
       std::make_exception_ptr(kw::LocalFileError::damaged("invalid_local_preferences", "p.json", "line 3")),
       FailureKind::coded, "invalid_local_preferences"},
      {"own type without std::exception", std::make_exception_ptr(BareCoded()), FailureKind::coded, "bare_failure"},
      {"posix error", std::make_exception_ptr(kw::PosixError(EACCES)), FailureKind::system,
       "generic:" + std::to_string(EACCES)},
      {"system error", std::make_exception_ptr(std::system_error(-42, spaced)), FailureKind::system,
       "My_Domain_Errors:-42"},
      {"standard error", std::make_exception_ptr(std::out_of_range("x")), FailureKind::other,
       "unknown:out_of_range"},
      {"unknown std::exception", std::make_exception_ptr(UnnamedError()), FailureKind::other, "unknown:exception"},
      {"unknown thrown value", std::make_exception_ptr(NeverRegistered()), FailureKind::other,
       "unknown:nonstandard"},
      {"nested backend failure", nestedInside(kw::BackendFailure("device_revoked")), FailureKind::coded,
       "device_revoked"},
      {"nested cancellation", nestedInside(kw::CancellationError()), FailureKind::cancellation, "cancelled"},
      {"nested standard error", nestedInside(std::invalid_argument("x")), FailureKind::other,
       "unknown:invalid_argument"},
  };
  for (const Case& c : cases) {
    const kw::NativeFailure failure = NativeFailureCode::classify(c.error);
    EXPECT_EQ(failure.kind, c.kind) << c.name;
    EXPECT_EQ(failure.code, c.code) << c.name;
    EXPECT_EQ(failure.cancelled(), c.kind == FailureKind::cancellation) << c.name;
    // The code is the one every log and report already carries.
    EXPECT_EQ(NativeFailureCode::of(c.error), c.code) << c.name;
    if (!c.error) continue;
    // Inside the catch block, the error being handled classifies the same.
    try {
      std::rethrow_exception(c.error);
    } catch (...) {
      const kw::NativeFailure current = NativeFailureCode::classifyCurrent();
      EXPECT_EQ(current.kind, c.kind) << c.name;
      EXPECT_EQ(current.code, c.code) << c.name;
    }
  }
  // Outside any catch block nothing is being handled.
  EXPECT_EQ(NativeFailureCode::classifyCurrent().kind, FailureKind::none);
}

TEST(CaughtError, ReadsTheDetailsOfOneTypeOnly) {
  const std::exception_ptr backend = std::make_exception_ptr(kw::BackendFailure("not_served", 503, true, -25300));
  const std::optional<kw::BackendFailure> read = kw::caughtAs<kw::BackendFailure>(backend);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, kw::BackendFailure("not_served", 503, true, -25300));
  // Another type, or none at all, reads as nothing.
  EXPECT_FALSE(kw::caughtAs<kw::NativeError>(backend));
  EXPECT_FALSE(kw::caughtAs<kw::BackendFailure>(std::exception_ptr()));
  EXPECT_FALSE(kw::caughtAs<kw::BackendFailure>(std::make_exception_ptr(NeverRegistered())));
  // A derived type is read through its base, in place.
  const std::exception_ptr file =
      std::make_exception_ptr(kw::LocalFileError::damaged("invalid_local_preferences", "p.json", "line 3"));
  EXPECT_EQ(kw::caughtAs<kw::NativeError>(file)->code(), "invalid_local_preferences");
  EXPECT_EQ(kw::readCaught<std::exception>(file, [](const std::exception& e) { return std::string(e.what()); }),
            kw::LocalFileError::damaged("invalid_local_preferences", "p.json", "line 3").message());
  EXPECT_EQ(kw::readCaught<kw::BackendFailure>(nestedInside(kw::BackendFailure("device_revoked")),
                                               [](const kw::BackendFailure& f) { return f.code(); }),
            "device_revoked");
  // The error stays where it was: a caller may still propagate it.
  EXPECT_THROW(std::rethrow_exception(backend), kw::BackendFailure);
}

TEST(NativeFailureCode, SanitizesPerCharacter) {
  EXPECT_EQ(NativeFailureCode::sanitize(""), "none");
  EXPECT_EQ(NativeFailureCode::sanitize(std::string(150, 'a')), std::string(100, 'a'));
  EXPECT_EQ(NativeFailureCode::sanitize("a:b"), "a_b");
  EXPECT_EQ(NativeFailureCode::sanitize("caf\u00e9"), "caf_");
  EXPECT_EQ(NativeFailureCode::sanitize("e\u0301"), "_");  // one character of two scalars
  EXPECT_EQ(NativeFailureCode::sanitize("x\U0001F468\u200D\U0001F469\u200D\U0001F467y"), "x_y");
  EXPECT_EQ(NativeFailureCode::sanitize("Keep-These_1.2"), "Keep-These_1.2");
}

TEST(NativeFailureCode, PatternsAcceptExactlyTheirForms) {
  EXPECT_TRUE(NativeFailureCode::isValid("unknown:nativeerror"));
  EXPECT_TRUE(NativeFailureCode::isValid("0.ok-fine_x"));
  EXPECT_FALSE(NativeFailureCode::isValid("_leading"));
  EXPECT_FALSE(NativeFailureCode::isValid("Upper"));
  EXPECT_FALSE(NativeFailureCode::isValid(""));
  EXPECT_TRUE(NativeFailureCode::isValid(std::string(120, 'a')));
  EXPECT_FALSE(NativeFailureCode::isValid(std::string(121, 'a')));
  EXPECT_FALSE(NativeFailureCode::isValid("line\n"));

  EXPECT_TRUE(NativeFailureCode::isReportField("_Upper:ok"));
  EXPECT_FALSE(NativeFailureCode::isReportField("has space"));
  EXPECT_FALSE(NativeFailureCode::isReportField(""));
}

}  // namespace
