#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/session/SessionTesting.h"

namespace kw::testing {

// `value` with the member `key` set to `member`, or without it.
inline JSONValue withMember(JSONValue value, const std::string& key, JSONValue member) {
  (*value.mutableObject())[key] = std::move(member);
  return value;
}
inline JSONValue withoutMember(JSONValue value, const std::string& key) {
  value.mutableObject()->erase(key);
  return value;
}

// A call's task with its result dropped, so that calls of every result type
// sit in one table.
template <class T>
Task<void> dropResult(Task<T> task) {
  co_await task;
}

// One row of a table of calls: the call, and how it ends (see outcomeOf).
struct CallCase {
  std::string name;
  std::function<Task<void>(const NativeBackendSession&)> call;
  std::string expected;
};

template <class Call>
std::function<Task<void>(const NativeBackendSession&)> calling(Call call) {
  return [call](const NativeBackendSession& session) { return dropResult(call(session)); };
}

class DeliverySessionTest : public SessionTest {
 protected:
  // Each call is refused for its input as expected, and nothing reaches
  // the backend.
  void expectRefusedWithoutSending(const NativeBackendSession& s, const std::vector<CallCase>& cases) {
    for (const CallCase& c : cases) {
      SCOPED_TRACE(c.name);
      const std::size_t before = sent().size();
      EXPECT_EQ(outcome(c.call(s)), c.expected);
      EXPECT_EQ(sent().size(), before);
    }
  }

  // Each call meets its scripted answer and ends as expected.
  void expectOutcomes(const NativeBackendSession& s, const std::string& route,
                      const std::vector<std::pair<fake::FakeAnswer, CallCase>>& cases) {
    for (const auto& [answer, c] : cases) {
      SCOPED_TRACE(c.name);
      backend.script(route, answer);
      EXPECT_EQ(outcome(c.call(s)), c.expected);
    }
  }

  void addCapability(const std::string& capability) {
    backend.withControl(
        [&](fake::FakeControlPlane&, fake::FakeAccount& account) { account.capabilities.push_back(capability); });
  }
};

}  // namespace kw::testing
