#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/chat/ChatReceipt.h"
#include "backend/chat/ChatRulesInvocation.h"
#include "backend/transport/BackendBinding.h"
#include "backend/transport/PendingChat.h"
#include "support/json/JSONValue.h"

namespace kw {

// What one chat call holds of the chat turn rules: their state between
// steps, the binding, and the invocation number read when the call began.
// Each step stamps the event with that number and hands the rules the
// counter's current value, so that a call the store has invalidated since
// gets no more commands. A value belongs to the one task running its call.
class ChatRules {
 public:
  // The rules themselves: one JSON text in, one out. The client rules'
  // chat step unless a test puts another in.
  using StepFunction = std::function<std::string(std::string_view input)>;

  ChatRules(BackendBinding binding, ChatRulesInvocation& clock, StepFunction rules = {});

  const BackendBinding& binding() const noexcept { return binding_; }
  std::int64_t invocation() const noexcept { return invocation_; }
  const JSONValue& state() const noexcept { return state_; }

  // Steps the rules with event `name` and its `members` ("type", "binding"
  // and "invocation" are set over them) and returns the commands, in order.
  // An answer without a command list is BackendFailure "invalid_chat_rules";
  // one that is not JSON, the JSON reader's error. A failed step leaves the
  // state as it was; an answer without a state sets it to null.
  std::vector<JSONValue> step(std::string_view name, JSONValue::Object members);

  // Steps "restart" with these chats as the journal, each in phase
  // "unknown": the rules then read the first open one back, never post it.
  std::vector<JSONValue> restart(const std::vector<PendingChat>& chats);

  // The binding as the rules name it: "endpoint", "serverId", "accountId",
  // "deviceId", "generation".
  static JSONValue bindingJSON(const BackendBinding& binding);
  // A pending chat with its binding in the rules' form.
  static JSONValue json(const PendingChat& chat);
  static JSONValue json(const ChatReceipt& receipt);

  static constexpr std::string_view emptyState = R"({"entries":[],"active":null,"checked":[]})";

 private:
  BackendBinding binding_;
  std::int64_t invocation_;
  ChatRulesInvocation* clock_;
  StepFunction rules_;
  JSONValue state_;
};

}  // namespace kw
