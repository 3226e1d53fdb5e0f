// The webhook policy and the delivery tasks of the device's webhook runner.
#include <set>

#include "backend/domainwire/NativeDomainWire.h"
#include "backend/session/NativeBackendRoute.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/WrittenAnswer.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {
namespace {

std::string path(NativeBackendRoute route) { return std::string(route.path()); }

const std::string* stringAt(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member != nullptr ? member->string() : nullptr;
}

bool identifier(std::string_view text) { return NativeDomainWire::isIdentifier(text, 128); }

// The task receipt: a valid task of this binding for the asked task.
BackendWebhookTask receipt(JSONValue answer, const BackendBinding& binding, const std::string& taskId) {
  BackendWebhookTask task(std::move(answer));
  if (task.generation() != binding.generation || task.taskId() != taskId) {
    throw BackendFailure("invalid_webhook_receipt", std::nullopt, true);
  }
  return task;
}

Task<JSONValue> readPolicy(std::shared_ptr<BackendClient> client) {
  auto read = client->application(path(NativeBackendRoute::integrationsWebhook), {}, std::nullopt);
  JSONValue answer = co_await read;
  NativeDomainWire::exact(answer, {"generation", "revision", "policy"});
  if (!NativeDomainWire::isCount(*answer.find("revision"))) throw BackendFailure("invalid_webhook_policy");
  const JSONValue& policy = *answer.find("policy");
  if (!policy.isNull()) NativeBackendSession::validateWebhookPolicy(policy);
  co_return answer;
}

Task<JSONValue> configure(std::shared_ptr<BackendClient> client, JSONValue policy, std::int64_t revision,
                          std::string operationId) {
  NativeBackendSession::validateWebhookPolicy(policy);
  if (revision < 0 || revision > maxWireInteger || !identifier(operationId)) {
    throw BackendFailure("invalid_webhook_policy");
  }
  JSONValue body = JSONValue::object({{"generation", client->binding().generation},
                                      {"operationId", operationId},
                                      {"expectedRevision", JSONValue(revision)},
                                      {"policy", policy}});
  auto send = client->application(path(NativeBackendRoute::integrationsWebhook), {}, std::move(body));
  JSONValue answer = co_await send;
  checkWrittenAnswer([&] {
    NativeDomainWire::exact(answer, {"generation", "revision", "policy"});
    NativeBackendSession::validateWebhookPolicy(*answer.find("policy"));
    if (answer.find("revision")->number() != static_cast<double>(revision + 1) || !(*answer.find("policy") == policy)) {
      throw BackendFailure("invalid_webhook_receipt", std::nullopt, true);
    }
  });
  co_return answer;
}

Task<std::vector<BackendWebhookTask>> deliveries(std::shared_ptr<BackendClient> client) {
  auto read = client->application(path(NativeBackendRoute::integrationsWebhookDeliveries), {}, std::nullopt);
  JSONValue answer = co_await read;
  NativeDomainWire::exact(answer, {"generation", "items"});
  const JSONValue::Array* items = answer.find("items")->array();
  if (items == nullptr || items->size() > 4) throw BackendFailure("invalid_webhook_page");
  std::vector<BackendWebhookTask> tasks;
  for (const JSONValue& item : *items) tasks.emplace_back(item);
  std::set<std::string> ids;
  for (const BackendWebhookTask& task : tasks) {
    if (task.generation() != client->binding().generation || !ids.insert(task.taskId()).second) {
      throw BackendFailure("binding_mismatch");
    }
  }
  co_return tasks;
}

Task<BackendWebhookTask> delivery(std::shared_ptr<BackendClient> client, std::string taskId) {
  if (!identifier(taskId)) throw BackendFailure("invalid_webhook_task");
  auto read =
      client->application(path(NativeBackendRoute::integrationsWebhookDelivery), {{"taskId", taskId}}, std::nullopt);
  JSONValue answer = co_await read;
  co_return receipt(std::move(answer), client->binding(), taskId);
}

Task<BackendWebhookTask> test(std::shared_ptr<BackendClient> client, std::string operationId) {
  if (!identifier(operationId)) throw BackendFailure("invalid_webhook_task");
  JSONValue body = JSONValue::object({{"generation", client->binding().generation}, {"operationId", operationId}});
  auto send = client->application(path(NativeBackendRoute::integrationsWebhookTest), {}, std::move(body));
  JSONValue answer = co_await send;
  co_return checkWrittenAnswer([&] {
    BackendWebhookTask task(std::move(answer));
    const std::string* kind = stringAt(task.value(), "kind");
    if (task.generation() != client->binding().generation || task.eventId() != "test:" + operationId ||
        kind == nullptr || *kind != "test") {
      throw BackendFailure("invalid_webhook_receipt", std::nullopt, true);
    }
    return task;
  });
}

Task<BackendWebhookTask> attempt(std::shared_ptr<BackendClient> client, std::string taskId, std::string attemptId,
                                 std::optional<JSONValue> result) {
  if (result) BackendWebhookTask::validateResult(*result);
  if (!identifier(taskId) || !identifier(attemptId)) throw BackendFailure("invalid_webhook_task");
  JSONValue::Object body{{"generation", client->binding().generation}, {"taskId", taskId}, {"attemptId", attemptId}};
  if (result) body.emplace("result", *result);
  NativeBackendRoute route =
      result ? NativeBackendRoute::integrationsWebhookResult : NativeBackendRoute::integrationsWebhookStart;
  auto send = client->application(path(route), {}, JSONValue(std::move(body)));
  JSONValue answer = co_await send;
  co_return checkWrittenAnswer([&] {
    BackendWebhookTask task = receipt(std::move(answer), client->binding(), taskId);
    if (task.attemptId() != attemptId) throw BackendFailure("invalid_webhook_receipt", std::nullopt, true);
    return task;
  });
}

}  // namespace

void NativeBackendSession::validateWebhookPolicy(const JSONValue& policy) {
  NativeDomainWire::exact(policy, {"enabled", "connectionId", "preset", "detailLevel", "handlingInstructions",
                                   "openClawTarget", "openClawAgentId", "openClawChannel", "openClawTo", "scopes"});
  const JSONValue& scopes = *policy.find("scopes");
  NativeDomainWire::exact(scopes, {"activityCards", "dailyRecaps", "weeklyRecaps"});
  auto require = [](bool condition) {
    if (!condition) throw BackendFailure("invalid_webhook_policy");
  };
  auto oneOf = [&](std::string_view key, std::initializer_list<std::string_view> values) {
    const std::string* text = stringAt(policy, key);
    return text != nullptr && text::isOneOf(*text, values);
  };
  auto within = [&](std::string_view key, std::size_t limit) {
    const std::string* text = stringAt(policy, key);
    return text != nullptr && text::utf16Length(*text) <= limit;
  };
  require(policy.find("enabled")->isBool());
  const std::string* connection = stringAt(policy, "connectionId");
  require(connection != nullptr && identifier(*connection));
  require(oneOf("preset", {"generic", "openclaw", "hermes"}) && oneOf("detailLevel", {"compact", "full"}) &&
          oneOf("openClawTarget", {"agent", "wake"}));
  for (std::string_view scope : {"activityCards", "dailyRecaps", "weeklyRecaps"}) require(scopes.find(scope)->isBool());
  require(within("handlingInstructions", 4000) && within("openClawAgentId", 160) && within("openClawChannel", 160) &&
          within("openClawTo", 500));
  if (*stringAt(policy, "preset") == "openclaw" && *stringAt(policy, "openClawTarget") == "agent") {
    std::string_view channel = text::trimWhitespacesAndNewlines(*stringAt(policy, "openClawChannel"));
    std::string_view to = text::trimWhitespacesAndNewlines(*stringAt(policy, "openClawTo"));
    require(channel.empty() == to.empty() && channel != "last");
  }
}

Task<JSONValue> NativeBackendSession::webhookPolicy() const { return readPolicy(client_); }

Task<JSONValue> NativeBackendSession::configureWebhook(JSONValue policy, std::int64_t revision,
                                                       std::string operationId) const {
  return configure(client_, std::move(policy), revision, std::move(operationId));
}

Task<std::vector<BackendWebhookTask>> NativeBackendSession::webhookDeliveries() const {
  return kw::deliveries(client_);
}

Task<BackendWebhookTask> NativeBackendSession::webhookDelivery(std::string taskId) const {
  return delivery(client_, std::move(taskId));
}

Task<BackendWebhookTask> NativeBackendSession::testWebhook(std::string operationId) const {
  return test(client_, std::move(operationId));
}

Task<BackendWebhookTask> NativeBackendSession::startWebhook(std::string taskId, std::string attemptId) const {
  return attempt(client_, std::move(taskId), std::move(attemptId), std::nullopt);
}

Task<BackendWebhookTask> NativeBackendSession::completeWebhook(std::string taskId, std::string attemptId,
                                                               JSONValue result) const {
  return attempt(client_, std::move(taskId), std::move(attemptId), std::move(result));
}

}  // namespace kw
