#include "backend/chat/engine/ChatRules.h"

#include "backend/clientrules/ClientRules.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSON.h"

namespace kw {

ChatRules::ChatRules(BackendBinding binding, ChatRulesInvocation& clock, StepFunction rules)
    : binding_(std::move(binding)),
      invocation_(clock.value()),
      clock_(&clock),
      rules_(rules ? std::move(rules) : StepFunction(&clientrules::chatStep)),
      state_(parseJSON(emptyState)) {}

std::vector<JSONValue> ChatRules::step(std::string_view name, JSONValue::Object members) {
  JSONValue bindingObject = bindingJSON(binding_);
  members.insert_or_assign("type", JSONValue(name));
  members.insert_or_assign("binding", bindingObject);
  members.insert_or_assign("invocation", JSONValue(invocation_));
  JSONValue input(JSONValue::Object{{"state", state_},
                                    {"binding", std::move(bindingObject)},
                                    {"invocation", JSONValue(clock_->value())},
                                    {"event", JSONValue(std::move(members))}});
  // Numbers go back in the form they came in: the rules compare records as
  // they wrote them.
  JSONWriteOptions options;
  options.keepNumberForms = true;
  JSONValue answer = parseJSON(rules_(writeJSON(input, options)));
  const JSONValue* commands = answer.find("commands");
  if (!commands || !commands->isArray()) throw BackendFailure("invalid_chat_rules");
  const JSONValue* state = answer.find("state");
  state_ = state ? *state : JSONValue();
  return commands->values();
}

std::vector<JSONValue> ChatRules::restart(const std::vector<PendingChat>& chats) {
  JSONValue::Array journal;
  journal.reserve(chats.size());
  for (const PendingChat& chat : chats) {
    journal.push_back(JSONValue::object({{"operation", json(chat)}, {"phase", "unknown"}}));
  }
  return step("restart", JSONValue::Object{{"journal", JSONValue(std::move(journal))}});
}

JSONValue ChatRules::bindingJSON(const BackendBinding& binding) {
  return JSONValue::object({{"endpoint", binding.endpoint},
                            {"serverId", binding.serverID},
                            {"accountId", binding.accountID},
                            {"deviceId", binding.deviceID},
                            {"generation", binding.generation}});
}

JSONValue ChatRules::json(const PendingChat& chat) {
  JSONValue value = chat.json();
  value.mutableObject()->insert_or_assign("binding", bindingJSON(chat.binding));
  return value;
}

JSONValue ChatRules::json(const ChatReceipt& receipt) { return receipt.json(); }

}  // namespace kw
