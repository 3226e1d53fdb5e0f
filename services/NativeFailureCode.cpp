#include "services/NativeFailureCode.h"

#include <cxxabi.h>

#include <any>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <variant>

#include "platform/ItemStore.h"
#include "support/async/CancellationError.h"
#include "support/base/CodedError.h"
#include "support/text/Text.h"

namespace kw {

namespace {

bool isLowerCodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-';
}

bool isKeptCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// The words of the error types that cannot name their own kind: the
// platform's, built in, and those registered.
class TypeWords {
 public:
  TypeWords()
      : words_{
            {typeid(platform::ItemStoreError), "itemstoreerror"},
        } {}

  void add(const std::type_info& type, std::string_view word) {
    std::unique_lock lock(mutex_);
    const auto [at, added] = words_.emplace(type, std::string(word));
    if (!added && at->second != word) {
      throw std::logic_error("failure type already registered as \"" + at->second + "\"");
    }
  }

  std::optional<std::string> find(const std::type_info& type) const {
    std::shared_lock lock(mutex_);
    const auto found = words_.find(type);
    if (found == words_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::string> words_;
};

TypeWords& typeWords() {
  static TypeWords* const words = new TypeWords;  // reports may come from threads still running at exit
  return *words;
}

// The standard type an error derives from, the most derived first: the
// standard's own names never change.
template <class Standard>
bool is(const std::exception& error) {
  return dynamic_cast<const Standard*>(&error) != nullptr;
}

const char* standardWord(const std::exception& error) {
  using Check = bool (*)(const std::exception&);
  static constexpr std::pair<Check, const char*> kStandard[] = {
      {is<std::future_error>, "future_error"},
      {is<std::domain_error>, "domain_error"},
      {is<std::invalid_argument>, "invalid_argument"},
      {is<std::length_error>, "length_error"},
      {is<std::out_of_range>, "out_of_range"},
      {is<std::logic_error>, "logic_error"},
      {is<std::range_error>, "range_error"},
      {is<std::overflow_error>, "overflow_error"},
      {is<std::underflow_error>, "underflow_error"},
      {is<std::runtime_error>, "runtime_error"},
      {is<std::bad_array_new_length>, "bad_array_new_length"},
      {is<std::bad_alloc>, "bad_alloc"},
      {is<std::bad_any_cast>, "bad_any_cast"},
      {is<std::bad_cast>, "bad_cast"},
      {is<std::bad_typeid>, "bad_typeid"},
      {is<std::bad_optional_access>, "bad_optional_access"},
      {is<std::bad_variant_access>, "bad_variant_access"},
      {is<std::bad_function_call>, "bad_function_call"},
      {is<std::bad_weak_ptr>, "bad_weak_ptr"},
      {is<std::bad_exception>, "bad_exception"},
  };
  for (const auto& [check, word] : kStandard) {
    if (check(error)) return word;
  }
  return "exception";
}

std::string codeOf(const CodedError& error) {
  std::optional<std::string> code = error.carriedCode();
  if (code && NativeFailureCode::isValid(*code)) return std::move(*code);
  return "unknown:" + std::string(error.failureKind());
}

bool isTypeWord(std::string_view word) {
  if (word.empty() || word.size() > 100) return false;
  for (char c : word) {
    if (!(isLowerCodeCharacter(c) && c != ':')) return false;
  }
  return true;
}

}  // namespace

void NativeFailureCode::registerType(const std::type_info& type, std::string_view word) {
  if (!isTypeWord(word)) throw std::invalid_argument("not a failure type word: \"" + std::string(word) + "\"");
  typeWords().add(type, word);
}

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

namespace {

NativeFailure classified(const std::exception& error) {
  if (dynamic_cast<const CancellationError*>(&error)) return {FailureKind::cancellation, "cancelled"};
  if (const auto* coded = dynamic_cast<const CodedError*>(&error)) return {FailureKind::coded, codeOf(*coded)};
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    // The error's domain and number, as the system reports them; the domain
    // keeps its letter case.
    return {FailureKind::system, NativeFailureCode::sanitize(system->code().category().name()) + ":" +
                                     std::to_string(system->code().value())};
  }
  if (auto word = typeWords().find(typeid(error))) return {FailureKind::other, "unknown:" + *word};
  return {FailureKind::other, std::string("unknown:") + standardWord(error)};
}

}  // namespace

std::string NativeFailureCode::of(const std::exception& error) { return classified(error).code; }

std::string NativeFailureCode::of(const std::exception_ptr& error) { return classify(error).code; }

NativeFailure NativeFailureCode::classify(const std::exception_ptr& error) {
  if (!error) return {FailureKind::none, "unknown:none"};
  // The one place that throws a captured error again to learn its type: the
  // language gives no other way into an exception_ptr.
  try {
    std::rethrow_exception(error);
  } catch (...) {
    return classifyCurrent();
  }
}

NativeFailure NativeFailureCode::classifyCurrent() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return {FailureKind::none, "unknown:none"};
  try {
    throw;
  } catch (const std::exception& caught) {
    return classified(caught);
  } catch (const CodedError& coded) {
    return {FailureKind::coded, codeOf(coded)};
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type) {
      if (auto word = typeWords().find(*type)) return {FailureKind::other, "unknown:" + *word};
    }
    return {FailureKind::other, "unknown:nonstandard"};
  }
}

}  // namespace kw
