#include "tests/fakebackend/FakeActivityPlane.h"

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

JSONValue routeObject(const JSONValue& selection) {
  return JSONValue::object({{"provider", selection.text("provider", "")},
                            {"model", selection.text("model", "")},
                            {"baseURL", selection.text("baseURL", "")},
                            {"enabled", true}});
}

FakeAnswer held(FakeAnswer answer, bool hold) {
  answer.held = hold;
  return answer;
}

}  // namespace

std::optional<std::string> queryItem(const std::string& query, const std::string& name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
    start = end + 1;
  }
  return std::nullopt;
}

FakeActivityPlane::FakeActivityPlane() {
  JSONValue selection =
      JSONValue::object({{"provider", "ollama"}, {"model", "llama3.1"}, {"baseURL", "http://127.0.0.1:11434"}});
  JSONValue::Object routing;
  for (const char* id : {"chat", "characterJudge", "sessionSummary", "userProfileReflection", "eventReaction",
                         "activityAnalysis", "activityRecap"}) {
    routing.emplace(id, routeObject(selection));
  }
  JSONValue::Object configuration = *selection.object();
  configuration.emplace("modelRouting", JSONValue(std::move(routing)));
  modelConfiguration = JSONValue(std::move(configuration));
  for (const char* id :
       {"openai", "deepseek", "litellm", "openrouter", "custom", "ollama", "lm-studio", "kelwick-cloud"}) {
    providerKeys.emplace(id, false);
  }
}

std::optional<FakeAnswer> FakeActivityPlane::answer(const FakeRequest& request, const std::string& generation) {
  const std::string& route = request.route;
  const bool post = request.method == "POST";
  JSONValue body = post ? tryParseJSON(request.body).value_or(JSONValue()) : JSONValue();
  if (post && (route == "v1/activity/recap/jobs" || route == "v1/activity/reprocess")) {
    return job(request, body, generation);
  }
  if (!post && (route == "v1/activity/recap/jobs/receipt" || route == "v1/activity/reprocess/receipt")) {
    return jobReceipt(queryItem(request.query, "operationId").value_or(""), generation);
  }
  if (post && route == "v1/activity/batches") return batch(request, body, generation);
  if (!post && route == "v1/activity/receipt") {
    auto found = batches.find(queryItem(request.query, "operationId").value_or(""));
    if (found == batches.end()) return FakeAnswer::error(404, "not_found");
    JSONValue::Array ids;
    for (const std::string& id : found->second.factIds) ids.emplace_back(id);
    return FakeAnswer::domain(JSONValue::object(
        {{"operationId", found->first}, {"batchId", found->second.batchId}, {"factIds", JSONValue(std::move(ids))}}));
  }
  if (route == "v1/activity/capture") return capture(request, body, generation);
  if (post && route == "v1/agent-waits") {
    waits.push_back(body);
    return FakeAnswer::domain(
        JSONValue::object({{"operationId", body.text("operationId", "")},
                           {"waitId", body.text("waitId", "")},
                           {"status", body.text("action", "") == "clear" ? "cleared" : "accepted"}}));
  }
  if (post && route == "v1/user-schedule/eventkit") {
    calendarEvents = body.find("events") ? *body.find("events") : JSONValue();
    return FakeAnswer::domain(
        JSONValue::object({{"operationId", body.text("operationId", "")},
                           {"count", JSONValue(static_cast<std::int64_t>(body.list("events").size()))}}));
  }
  if (route == "v1/model/configuration") return model(request, body, generation);
  return std::nullopt;
}

FakeAnswer FakeActivityPlane::job(const FakeRequest& request, const JSONValue& body, const std::string& generation) {
  const std::string id = body.text("operationId", "");
  if (id.empty()) return FakeAnswer::error(400, "invalid_request");
  auto found = jobs.find(id);
  if (found == jobs.end()) {
    jobs.emplace(id, Job{request.route, body, 0});
  } else if (!(found->second.body == body)) {
    return FakeAnswer::error(409, "operation_conflict");
  }
  // The post answers as the first state; reads walk on from there.
  const Job& stored = jobs.at(id);
  JSONValue::Object receipt{{"operationId", id}, {"generation", generation}};
  if (stored.route == "v1/activity/recap/jobs") {
    receipt.emplace("status", "queued");
  } else {
    receipt.emplace("queuedBatchIds", JSONValue::Array{});
    receipt.emplace("skipped", JSONValue::Array{});
  }
  return held(FakeAnswer::domain(JSONValue(std::move(receipt))), holdWriteAnswers);
}

FakeAnswer FakeActivityPlane::jobReceipt(const std::string& operationId, const std::string& generation) {
  auto found = jobs.find(operationId);
  if (found == jobs.end()) return FakeAnswer::error(404, "not_found");
  Job& stored = found->second;
  JSONValue::Object receipt{{"operationId", operationId}, {"generation", generation}};
  if (stored.route == "v1/activity/recap/jobs") {
    static const char* const kWalk[] = {"running", "completed"};
    const char* status = kWalk[std::min(stored.reads, 1)];
    ++stored.reads;
    receipt.emplace("status", status);
    if (std::string_view(status) == "completed") {
      receipt.emplace("result", JSONValue::object({{"recapId", "recap_" + operationId}, {"status", "generated"}}));
    }
  } else {
    receipt.emplace("queuedBatchIds", JSONValue::Array{});
    receipt.emplace("skipped", JSONValue::Array{});
  }
  return FakeAnswer::domain(JSONValue(std::move(receipt)));
}

FakeAnswer FakeActivityPlane::batch(const FakeRequest& request, const JSONValue& body, const std::string&) {
  ++batchPosts;
  const std::string id = body.text("operationId", "");
  if (id.empty()) return FakeAnswer::error(400, "invalid_request");
  auto found = batches.find(id);
  if (found == batches.end()) {
    Batch stored{request.body,
                 (analyseUploads ? "batch_upload_" : "batch_") + std::to_string(batches.size() + 1), {}};
    if (analyseUploads) analysedBatches.push_back(stored.batchId);
    for (std::size_t i = 0; i < body.list("facts").size(); ++i) {
      stored.factIds.push_back(stored.batchId + "_fact_" + std::to_string(i + 1));
    }
    found = batches.emplace(id, std::move(stored)).first;
  }
  JSONValue::Array ids;
  for (const std::string& factId : found->second.factIds) ids.emplace_back(factId);
  return held(FakeAnswer::domain(JSONValue::object(
                  {{"operationId", id}, {"batchId", found->second.batchId}, {"factIds", JSONValue(std::move(ids))}})),
              holdWriteAnswers);
}

FakeAnswer FakeActivityPlane::capture(const FakeRequest& request, const JSONValue& body, const std::string&) {
  if (request.method == "POST") {
    if (onCaptureChange) onCaptureChange(body);
    const JSONValue* expected = body.find("expectedRevision");
    if (!expected || expected->number() != static_cast<double>(captureRevision)) {
      return FakeAnswer::error(409, "revision_conflict");
    }
    if (const JSONValue* enabled = body.find("enabled"); enabled && enabled->isBool()) {
      captureEnabled = *enabled->boolean();
    }
    if (const JSONValue* agent = body.find("externalAgentEnabled"); agent && agent->isBool()) {
      externalAgentEnabled = *agent->boolean();
    }
    ++captureRevision;
  }
  return FakeAnswer::domain(JSONValue::object(
      {{"revision", captureRevision}, {"enabled", captureEnabled}, {"externalAgentEnabled", externalAgentEnabled}}));
}

JSONValue FakeActivityPlane::modelView(const std::string& generation) const {
  JSONValue::Object keys;
  for (const auto& [provider, held] : providerKeys) keys.emplace(provider, held);
  return JSONValue::object({{"generation", generation},
                            {"revision", modelRevision},
                            {"editable", true},
                            {"credentialStorage", "backend"},
                            {"configuration", modelConfiguration},
                            {"hasProviderKeys", JSONValue(std::move(keys))}});
}

FakeAnswer FakeActivityPlane::model(const FakeRequest& request, const JSONValue& body, const std::string& generation) {
  if (request.method == "GET") {
    const std::map<std::string, std::string> query = request.queryMap();
    auto operation = query.find("operationId");
    if (operation != query.end() && !modelOperations.contains(operation->second)) {
      return FakeAnswer::error(404, "model_operation_not_found");
    }
  }
  if (request.method == "POST") {
    modelBodies.push_back(request.body);
    if (onModelChange) onModelChange(body);
    if (modelOperations.contains(body.text("operationId", ""))) return FakeAnswer::withJSON(modelView(generation));
    const JSONValue* expected = body.find("expectedRevision");
    if (!expected || expected->number() != static_cast<double>(modelRevision)) {
      return FakeAnswer::error(409, "revision_conflict");
    }
    JSONValue::Object& configuration = *modelConfiguration.mutableObject();
    if (body.flag("selectSource", false)) {
      for (const char* member : {"provider", "model", "baseURL"}) {
        if (const JSONValue* value = body.find(member)) configuration.insert_or_assign(member, *value);
      }
    }
    if (const JSONValue* routing = body.find("modelRouting")) configuration.insert_or_assign("modelRouting", *routing);
    // The key itself is the backend's to keep; the fake only notes that
    // one is held.
    if (const JSONValue* key = body.find("apiKey"); key && key->isString()) {
      providerKeys[body.text("provider", "")] = !key->string()->empty();
    }
    ++modelRevision;
    modelOperations[body.text("operationId", "")] = modelRevision;
  }
  return FakeAnswer::withJSON(modelView(generation));
}

}  // namespace kw::fake
