#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendRoute.h"
#include "backend/transport/BackendClient.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

// What every session operation shares: sending one route of the table
// through the client, the input failure, and the rewrap of a failed receipt
// check after a mutation.
namespace kw::session {

using QueryItems = BackendClient::QueryItems;

// A read of `route`: GET, "generation" first, then `query`.
Task<JSONValue> read(const BackendClient& client, NativeBackendRoute route, QueryItems query = {});
// A mutation of `route`: POST of `body`, no query.
Task<JSONValue> write(const BackendClient& client, NativeBackendRoute route, JSONValue body);

// A refused input: only the code, outcome known; nothing was sent.
[[noreturn]] void refuse(std::string code);
// Refuses with `code` unless `accepted`.
void require(bool accepted, const char* code);

// Runs the check of a mutation's answer. Its failure becomes a failure
// with the same code (or "invalid_domain_receipt" for any other error),
// outcome unknown and nothing else: the mutation may have been applied.
template <class Check>
void checkReceipt(Check&& check) {
  try {
    std::forward<Check>(check)();
  } catch (const BackendFailure& failure) {
    throw BackendFailure(failure.code(), std::nullopt, true);
  } catch (const std::exception&) {
    throw BackendFailure("invalid_domain_receipt", std::nullopt, true);
  }
}

// `value` is a string equal to `expected` (JSON equality: canonically).
bool isText(const JSONValue* value, std::string_view expected);
// `value` is a string equal to one of `words`.
bool isOneOf(const JSONValue* value, std::initializer_list<std::string_view> words);

// The binding's generation as a body member.
JSONValue::Object mutationBody(const BackendClient& client);

// A whole number from low to high, as its decimal text.
bool within(std::int64_t value, std::int64_t low, std::int64_t high) noexcept;
inline std::string decimal(std::int64_t value) { return std::to_string(value); }

// A given optional text passes `test`; absence always does.
template <class Test>
bool absentOr(const std::optional<std::string>& value, Test&& test) {
  return !value || test(*value);
}

constexpr std::int64_t kLastInstant = 253402300799999;    // 9999-12-31T23:59:59.999Z
constexpr std::int64_t kLargestCount = 9007199254740991;  // 2^53 - 1

}  // namespace kw::session
