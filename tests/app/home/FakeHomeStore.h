#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "store/NativeHomeStore.h"
#include "support/async/Sleep.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the home page sees it: a reading the test edits through
// `change` (the will-change signal first, as the store does), a real
// navigation model whose changes are heard the same way, and one scripted
// answer per command in order. Once a command's answers run out it answers
// `lastDays` (or null for the line). Every command sent is recorded with its
// parameters, and every error shown with its stage.
class FakeHomeStore final : public NativeHomeStore, public NativePageCommands {
 public:
  struct Answer {
    JSONValue result;
    // The failure the command throws, which the page command helper shows.
    std::optional<std::string> failure;
    std::chrono::milliseconds delay{100};
  };
  struct Call {
    std::string name;
    JSONValue params;
  };

  NativeHomeReading reading;
  NativeWorkbenchNavigation navigation;
  std::deque<Answer> days;
  std::deque<Answer> speech;
  // Given when `days` has run out.
  Answer lastDays{JSONValue::object({{"days", JSONValue(JSONValue::Array{})}, {"nextCursor", JSONValue()}}),
                  std::nullopt, std::chrono::milliseconds(100)};
  std::vector<Call> calls;
  std::vector<std::string> errorStages;

  FakeHomeStore() {
    navigationForward_ = navigation.onWillChange([this] { willChange_.send(); });
  }

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(reading);
  }

  std::vector<Call> callsOf(const std::string& name) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
      if (call.name == name) found.push_back(call);
    }
    return found;
  }

  NativeHomeReading homeReading() const override {
    NativeHomeReading now = reading;
    now.tab = navigation.tab().get();
    now.detailOpen = !navigation.detailPath().get().empty();
    return now;
  }
  ObserverSubscription onHomeWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativePageCommands& pageCommands() override { return *this; }
  NativeWorkbenchNavigation& workbenchNavigation() override { return navigation; }
  std::filesystem::path homePresentationRoot() const override { return "/presentation"; }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    calls.push_back({name, JSONValue(std::move(params))});
    Answer answer;
    if (name == "matters.days") {
      if (days.empty()) {
        answer = lastDays;
      } else {
        answer = std::move(days.front());
        days.pop_front();
      }
    } else if (name == "character.speech") {
      if (!speech.empty()) {
        answer = std::move(speech.front());
        speech.pop_front();
      }
    } else {
      throw std::logic_error("unexpected command " + name);
    }
    co_await sleep(answer.delay);
    if (answer.failure) throw std::runtime_error(*answer.failure);
    co_return std::move(answer.result);
  }
  Task<void> refresh(bool) override { co_return; }
  void showError(const std::exception_ptr&, const std::string& stage) override { errorStages.push_back(stage); }

 private:
  WillChangeSignal willChange_;
  ObserverSubscription navigationForward_;
};

}  // namespace kw::testing
