#include "tests/fakebackend/FakeSessionRoutes.h"

#include <algorithm>

#include "support/json/JSON.h"
#include "tests/backend/packagewriter/CanonicalPackageWriter.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

std::map<std::string, std::string> queryItems(const std::string& query) {
  std::map<std::string, std::string> items;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    std::size_t equals = item.find('=');
    if (equals != std::string::npos)
      items[percentDecoded(item.substr(0, equals))] = percentDecoded(item.substr(equals + 1));
    start = end + 1;
  }
  return items;
}

FakeAnswer conflict(const char* code) { return FakeAnswer::error(409, code); }

bool revisionIs(const JSONValue& body, std::int64_t revision) {
  const JSONValue* expected = body.find("expectedRevision");
  return expected && expected->number() == static_cast<double>(revision);
}

}  // namespace

std::optional<FakeAnswer> FakeSessionRoutes::answer(const FakeRequest& request, const FakeAccount& account) {
  const std::string& route = request.route;
  const bool write = request.method == "POST";
  JSONValue body = write ? tryParseJSON(request.body).value_or(JSONValue()) : JSONValue();
  std::map<std::string, std::string> query = queryItems(request.query);

  if (route.rfind("v1/integrations/webhook", 0) == 0) return webhook(request, body, query, account);
  if (route.rfind("v1/profile/export", 0) == 0) return profileExport(request, body, query);
  if (route == "v1/privacy/model-sharing") {
    if (write) {
      if (!revisionIs(body, consentRevision)) return conflict("consent_revision_conflict");
      consentEnabled = body.flag("enabled", consentEnabled);
      ++consentRevision;
    }
    return FakeAnswer::domain(
        JSONValue::object({{"revision", JSONValue(consentRevision)}, {"enabled", consentEnabled}}));
  }
  if (route == "v1/onboarding/occupation") {
    if (write) {
      const JSONValue* chosen = body.find("answer");
      if (chosen && chosen->isObject()) {
        occupationStatus = "answered";
        occupationCategories = chosen->list("categories");
      } else {
        occupationStatus = "skipped";
        occupationCategories.clear();
      }
    }
    return FakeAnswer::domain(
        JSONValue::object({{"status", occupationStatus}, {"categories", JSONValue(occupationCategories)}}));
  }
  if (route == "v1/onboarding/address") {
    if (write) {
      addressStatus = "answered";
      addressValue = body.text("value", "");
    }
    return FakeAnswer::domain(JSONValue::object({{"status", addressStatus}}));
  }
  return std::nullopt;
}

std::optional<FakeAnswer> FakeSessionRoutes::webhook(const FakeRequest& request, const JSONValue& body,
                                                     const std::map<std::string, std::string>& query,
                                                     const FakeAccount& account) {
  const std::string& route = request.route;
  auto withGeneration = [&](JSONValue task) {
    (*task.mutableObject())["generation"] = account.generation;
    return task;
  };
  auto findTask = [&](const std::string& taskId) -> JSONValue* {
    for (JSONValue& task : webhookTasks) {
      if (task.text("taskId", "") == taskId) return &task;
    }
    return nullptr;
  };
  if (route == "v1/integrations/webhook") {
    if (request.method == "POST") {
      if (!revisionIs(body, webhookRevision)) return conflict("webhook_revision_conflict");
      webhookPolicy = body.find("policy") ? *body.find("policy") : JSONValue();
      ++webhookRevision;
    }
    return FakeAnswer::domain(JSONValue::object({{"revision", JSONValue(webhookRevision)}, {"policy", webhookPolicy}}));
  }
  if (route == "v1/integrations/webhook/deliveries") {
    JSONValue::Array items;
    for (const JSONValue& task : webhookTasks) {
      if (items.size() == 4) break;
      const std::string status = task.text("status", "");
      if (status == "pending" || status == "running") items.push_back(withGeneration(task));
    }
    return FakeAnswer::domain(JSONValue::object({{"items", JSONValue(std::move(items))}}));
  }
  if (route == "v1/integrations/webhook/delivery") {
    auto id = query.find("taskId");
    JSONValue* task = id == query.end() ? nullptr : findTask(id->second);
    if (!task) return FakeAnswer::error(404, "webhook_task_not_found");
    return FakeAnswer::domain(withGeneration(*task));
  }
  if (route == "v1/integrations/webhook/test") {
    const std::string operationId = body.text("operationId", "");
    JSONValue* existing = findTask("test-" + operationId);
    if (!existing) {
      webhookTasks.push_back(JSONValue::object({{"taskId", "test-" + operationId},
                                                // The saved connection's, as the backend would.
                                                {"connectionId", webhookPolicy.text("connectionId", "conn-1")},
                                                {"eventId", "test:" + operationId},
                                                {"kind", "test"},
                                                {"body", "{\"test\":true}"},
                                                {"timeoutMs", 25000},
                                                {"status", "pending"},
                                                {"revision", 0},
                                                {"attempts", 0},
                                                {"createdAt", 1000},
                                                {"nextAt", 1000},
                                                {"attemptId", nullptr},
                                                {"deadline", nullptr},
                                                {"result", nullptr}}));
      existing = &webhookTasks.back();
    }
    return FakeAnswer::domain(withGeneration(*existing));
  }
  if (route == "v1/integrations/webhook/start" || route == "v1/integrations/webhook/result") {
    JSONValue* task = findTask(body.text("taskId", ""));
    if (!task) return FakeAnswer::error(404, "webhook_task_not_found");
    JSONValue::Object& fields = *task->mutableObject();
    const std::string attemptId = body.text("attemptId", "");
    if (route.ends_with("/start")) {
      fields["attemptId"] = attemptId;
      fields["status"] = "running";
      fields["attempts"] = fields["attempts"].number().value_or(0) + 1;
      fields["deadline"] = webhookDeadline.value_or(1000 + 25000);
    } else {
      if (fields["attemptId"].text() != attemptId) return conflict("webhook_attempt_mismatch");
      const JSONValue result = body.find("result") ? *body.find("result") : JSONValue();
      const std::string outcome = result.text("status", "unknown");
      fields["result"] = result;
      fields["status"] = outcome == "sent" ? "sent" : outcome == "failed" ? "pending" : "unknown";
    }
    fields["revision"] = fields["revision"].number().value_or(0) + 1;
    return FakeAnswer::domain(withGeneration(*task));
  }
  return std::nullopt;
}

JSONValue FakeSessionRoutes::exportStatus(const std::string& exportId) {
  Export& found = exports.at(exportId);
  if (found.reads < preparingReads) {
    return JSONValue::object({{"exportId", exportId}, {"status", "preparing"}});
  }
  return JSONValue::object({{"exportId", exportId},
                            {"status", "ready"},
                            {"sourceFingerprint", exportFingerprint},
                            {"manifest", found.manifest},
                            {"rowCount", JSONValue(static_cast<std::int64_t>(found.lines.size()))}});
}

std::optional<FakeAnswer> FakeSessionRoutes::profileExport(const FakeRequest& request, const JSONValue& body,
                                                           const std::map<std::string, std::string>& query) {
  if (request.route == "v1/profile/export" && request.method == "POST") {
    const std::string exportId = body.text("exportId", "");
    if (!exports.count(exportId)) {
      testing::PackageDescription description;
      description.datasetId = exportId;
      description.sourceFingerprint = exportFingerprint;
      int index = 0;
      for (const auto& [kind, content] : exportRecords) {
        description.records.push_back({kind, "record-" + std::to_string(index++), content});
      }
      testing::WrittenPackage package = testing::writePackage(description);
      exports[exportId] = Export{0, std::move(package.lines), std::move(package.manifest)};
    }
    return FakeAnswer::domain(exportStatus(exportId));
  }
  auto id = query.find("exportId");
  if (id == query.end() || !exports.count(id->second)) return FakeAnswer::error(404, "export_not_found");
  Export& found = exports.at(id->second);
  if (request.route == "v1/profile/export") {
    JSONValue status = exportStatus(id->second);
    ++found.reads;
    return FakeAnswer::domain(status);
  }
  if (request.route == "v1/profile/export/rows") {
    auto indexItem = query.find("index");
    const std::size_t index = indexItem == query.end() ? 0 : std::stoul(indexItem->second);
    const std::size_t end = std::min(found.lines.size(), index + 10);
    JSONValue::Array rows;
    for (std::size_t i = index; i < end; ++i) rows.push_back(parseJSON(found.lines[i]));
    JSONValue next = end < found.lines.size() ? JSONValue(static_cast<std::int64_t>(end)) : JSONValue();
    return FakeAnswer::domain(JSONValue::object({{"exportId", id->second},
                                                 {"sourceFingerprint", exportFingerprint},
                                                 {"index", JSONValue(static_cast<std::int64_t>(index))},
                                                 {"rows", JSONValue(std::move(rows))},
                                                 {"nextIndex", next}}));
  }
  return std::nullopt;
}

}  // namespace kw::fake
