#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/NativeChatPageStore.h"
#include "support/async/Sleep.h"
#include "support/json/Published.h"

namespace kw::testing {

// The store as the chat page sees it: a reading the test edits through
// `change` (the will-change signal first, as the store does), one scripted
// answer per "chat.recent" in order (an empty page once they run out), the
// same for "character.relationship", the parameters of every read, and the
// failure lines written.
class FakeChatPageStore final : public NativeChatPageStore, public NativePageCommands {
 public:
  struct Answer {
    JSONValue result = JSONValue::object({{"items", JSONValue(JSONValue::Array{})}, {"nextCursor", JSONValue()}});
    // The failure code the read fails with, shown as the store's error.
    std::optional<std::string> failure;
    std::chrono::milliseconds delay{100};
  };

  NativeChatPageReading reading;
  std::deque<Answer> answers;
  std::vector<JSONValue> reads;
  std::deque<Answer> relationshipAnswers;
  std::vector<JSONValue> relationshipReads;
  // Each failure line as the runtime log receives it: level, event, the
  // failure's text (its code) and stage, joined by spaces.
  std::vector<std::string> failureLines;
  int sendFrameClears = 0;

  template <class Edit>
  void change(Edit&& edit) {
    willChange_.send();
    edit(reading);
  }

  NativeChatPageReading chatPageReading() const override { return reading; }
  ObserverSubscription onChatPageWillChange(std::function<void()> observer) override {
    return willChange_.subscribe(std::move(observer));
  }
  NativePageCommands& pageCommands() override { return *this; }
  void clearComposerSendFrame() override { ++sendFrameClears; }
  void clearChatReveal() override {
    change([](NativeChatPageReading& r) { r.chatReveal.reset(); });
  }

  void recordFailure(std::string_view level, std::string_view event, const std::exception_ptr& error,
                     std::string_view stage) override {
    std::string code;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      code = e.what();
    }
    failureLines.push_back(std::string(level) + " " + std::string(event) + " " + code + " " + std::string(stage));
  }

  Task<JSONValue> invoke(std::string name, JSONValue::Object params) override {
    const bool relationship = name == "character.relationship";
    if (name != "chat.recent" && !relationship) throw std::logic_error("unexpected command " + name);
    std::deque<Answer>& queue = relationship ? relationshipAnswers : answers;
    (relationship ? relationshipReads : reads).emplace_back(std::move(params));
    Answer answer;
    if (relationship) answer.result = JSONValue::object({{"items", JSONValue(JSONValue::Array{})}});
    if (!queue.empty()) {
      answer = std::move(queue.front());
      queue.pop_front();
    }
    co_await sleep(answer.delay);
    if (answer.failure) throw std::runtime_error(*answer.failure);
    co_return std::move(answer.result);
  }
  Task<void> refresh(bool) override { co_return; }
  void showError(const std::exception_ptr& error, const std::string&) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::string code = e.what();
      change([&](NativeChatPageReading& r) { r.error = code; });
    }
  }

 private:
  WillChangeSignal willChange_;
};

}  // namespace kw::testing
