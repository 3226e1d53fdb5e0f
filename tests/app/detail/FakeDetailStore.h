#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "services/NativeFailureCode.h"
#include "services/NativeObservability.h"
#include "store/NativeDetailStore.h"
#include "support/async/Sleep.h"
#include "support/json/JSON.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the detail pages see it: a reading the test edits through
// `change` (the will-change signal first, as the store does), a real
// navigation model, scripted command and undo answers taken in order, and a
// log of every command, error shown, failure line, chat reference and undo
// call. A command whose answers ran out answers {} after 100 ms.
class FakeDetailStore final : public NativeDetailStore, public NativePageCommands {
 public:
  struct Answer {
    JSONValue result = JSONValue(JSONValue::Object{});
    std::exception_ptr failure;
    std::chrono::milliseconds delay{100};
  };
  struct Call {
    std::string name;
    JSONValue params;
  };
  // One failure-report line as the runtime log receives it.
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
  struct Reference {
    std::string title;
    std::string summary;
    std::vector<std::string> sourceIDs;
    friend bool operator==(const Reference&, const Reference&) = default;
  };
  struct UndoAnswer {
    std::optional<JSONValue> result;
    std::exception_ptr failure;
    std::chrono::milliseconds delay{100};
  };

  NativeDetailReading reading;
  NativeWorkbenchNavigation navigation;
  std::map<std::string, std::deque<Answer>> answers;
  std::deque<UndoAnswer> undoAnswers;
  std::vector<Call> calls;
  std::vector<std::string> errorStages;
  std::vector<FailureLine> failures;
  std::vector<Reference> references;
  // Each undo call as "token recovering|pressed".
  std::vector<std::string> undos;

  FakeDetailStore() {
    reading.isConnected = true;
    reading.workspaceVisible = true;
  }

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(reading);
  }

  std::vector<std::string> commandNames() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.name);
    return names;
  }

  NativeDetailReading detailReading() const override { return reading; }
  ObserverSubscription onDetailWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativePageCommands& pageCommands() override { return *this; }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }

  // As the store does: nothing while busy; else the reference, an empty
  // stack and the chat tab.
  void attachChatReference(std::string title, std::string summary, std::vector<std::string> sourceIDs) override {
    if (navigation.detailBusy().get()) return;
    references.push_back({std::move(title), std::move(summary), std::move(sourceIDs)});
    navigation.setDetailPath({});
    navigation.showBrannock();
  }
  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override {
    failures.push_back({std::string(level), std::string(event),
                        NativeObservability::checkedCode(NativeFailureCode::of(error)),
                        NativeObservability::checkedStage(stage)});
  }
  Task<std::optional<JSONValue>> undoActivityCorrection(std::string token, bool recovering) override {
    undos.push_back(token + (recovering ? " recovering" : " pressed"));
    if (!reading.isConnected) throw BackendFailure("backend_unavailable");
    UndoAnswer answer;
    if (!undoAnswers.empty()) {
      answer = std::move(undoAnswers.front());
      undoAnswers.pop_front();
    }
    co_await sleep(answer.delay);
    if (answer.failure) std::rethrow_exception(answer.failure);
    co_return answer.result;
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    calls.push_back({name, JSONValue(std::move(params))});
    Answer answer;
    if (auto found = answers.find(name); found != answers.end() && !found->second.empty()) {
      answer = std::move(found->second.front());
      found->second.pop_front();
    }
    co_await sleep(answer.delay);
    if (answer.failure) std::rethrow_exception(answer.failure);
    co_return std::move(answer.result);
  }
  Task<void> refresh(bool) override { co_return; }
  void showError(const std::exception_ptr&, const std::string& stage) override { errorStages.push_back(stage); }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
