#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "services/NativeFailureCode.h"
#include "services/NativeObservability.h"
#include "store/NativeReviewStore.h"
#include "support/async/Sleep.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the review view sees it: a reading the test edits through
// `change` (the will-change signal first, as the store does), scripted
// answers to "activity.review" taken in order, and a log of every call and
// failure line. When the answers run out a call answers an empty week after
// 100 ms.
class FakeReviewStore final : public NativeReviewStore, public NativePageCommands {
 public:
  struct Answer {
    JSONValue result = JSONValue::object({{"period", "week"}});
    std::exception_ptr failure;
    std::chrono::milliseconds delay{100};
  };
  struct FailureLine {
    std::string level;
    std::string event;
    std::string code;
    std::string stage;
    friend bool operator==(const FailureLine&, const FailureLine&) = default;
    friend std::ostream& operator<<(std::ostream& out, const FailureLine& line) {
      return out << line.level << " " << line.event << " code=" << line.code << " stage=" << line.stage;
    }
  };

  NativeReviewReading reading;
  std::deque<Answer> answers;
  // Each call as "period day".
  std::vector<std::string> calls;
  std::vector<FailureLine> failures;

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(reading);
  }

  NativeReviewReading reviewReading() const override { return reading; }
  ObserverSubscription onReviewWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativePageCommands& pageCommands() override { return *this; }
  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override {
    failures.push_back({std::string(level), std::string(event),
                        NativeObservability::checkedCode(NativeFailureCode::of(error)),
                        NativeObservability::checkedStage(stage)});
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    const JSONValue call(std::move(params));
    calls.push_back(name == "activity.review" ? call.text("period", "?") + " " + call.text("day", "?") : name);
    Answer answer;
    if (!answers.empty()) {
      answer = std::move(answers.front());
      answers.pop_front();
    }
    co_await sleep(answer.delay);
    if (answer.failure) std::rethrow_exception(answer.failure);
    co_return answer.result;
  }
  Task<void> refresh(bool) override { co_return; }
  void showError(const std::exception_ptr&, const std::string&) override {}

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
