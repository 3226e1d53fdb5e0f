#include "services/NativeFailureCode.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/text/Text.h"

namespace kw {

namespace {

bool isLowerCodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-';
}

bool isKeptCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

std::string validOr(const std::string& code, const char* fallback) {
  return NativeFailureCode::isValid(code) ? code : fallback;
}

// The unqualified name of a type: no namespaces, no template arguments.
std::string plainTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  if (const auto bracket = name.find('<'); bracket != std::string::npos) name.erase(bracket);
  if (const auto scope = name.rfind("::"); scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

std::string lowercased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

bool NativeFailureCode::isValid(std::string_view code) noexcept {
  if (code.empty() || code.size() > 120) return false;
  const char first = code.front();
  if (!((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9'))) return false;
  for (char c : code) {
    if (!isLowerCodeCharacter(c)) return false;
  }
  return true;
}

bool NativeFailureCode::isReportField(std::string_view text) noexcept {
  if (text.empty() || text.size() > 120) return false;
  for (char c : text) {
    if (!(isKeptCharacter(c) || c == ':')) return false;
  }
  return true;
}

std::string NativeFailureCode::sanitize(std::string_view text) {
  std::string result;
  std::size_t start = 0;
  for (const std::size_t end : text::characterBoundaries(text)) {
    if (result.size() == 100) break;  // every kept or replaced character is one byte
    const std::string_view character = text.substr(start, end - start);
    result.push_back(character.size() == 1 && isKeptCharacter(character[0]) ? character[0] : '_');
    start = end;
  }
  return result.empty() ? "none" : result;
}

std::string NativeFailureCode::of(const std::exception& error) {
  if (dynamic_cast<const CancellationError*>(&error)) return "cancelled";
  if (const auto* coded = dynamic_cast<const NativeCodedFailure*>(&error)) {
    return validOr(coded->failureCode(), "unknown:codedfailure");
  }
  if (const auto* native = dynamic_cast<const NativeError*>(&error)) {
    if (native->code()) return validOr(*native->code(), "unknown:nativeerror");
    return validOr(native->message(), "unknown:nativeerror");
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    // The error's domain and number, as the system reports them; the domain
    // keeps its letter case.
    return sanitize(system->code().category().name()) + ":" + std::to_string(system->code().value());
  }
  return "unknown:" + lowercased(sanitize(plainTypeName(typeid(error))));
}

std::string NativeFailureCode::of(const std::exception_ptr& error) {
  if (!error) return "unknown:none";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return of(caught);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return "unknown:" + lowercased(sanitize(type ? plainTypeName(*type) : std::string()));
  }
}

}  // namespace kw
