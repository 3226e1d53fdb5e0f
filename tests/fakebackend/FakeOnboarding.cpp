#include "tests/fakebackend/FakeOnboarding.h"

#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

JSONValue optionalNumber(const std::optional<std::int64_t>& value) { return value ? JSONValue(*value) : JSONValue(); }

}  // namespace

JSONValue FakeOnboarding::view(const FakeAccount& account) const {
  JSONValue checkValue;
  if (check) {
    checkValue = JSONValue::object({{"operationId", check->operationId},
                                    {"generation", account.generation},
                                    {"configRevision", "cfg-1"},
                                    {"status", check->status},
                                    {"startedAt", 1000},
                                    {"healthId", check->healthId ? JSONValue(*check->healthId) : JSONValue()}});
  }
  JSONValue health;
  if (healthId) {
    health =
        JSONValue::object({{"id", *healthId}, {"configRevision", "cfg-1"}, {"checkedAt", 2000}, {"expiresAt", 9000}});
  }
  JSONValue welcomeValue;
  if (welcome) {
    welcomeValue = JSONValue::object({{"id", welcome->id},
                                      {"text", welcome->text},
                                      {"acknowledgedAt", optionalNumber(welcome->acknowledgedAt)},
                                      {"deliveryAllowed", welcome->deliveryAllowed}});
  }
  return JSONValue::object({{"generation", account.generation},
                            {"revision", JSONValue(revision)},
                            {"completedAt", optionalNumber(completedAt)},
                            {"recordingChoice", recordingChoice ? JSONValue(*recordingChoice) : JSONValue()},
                            {"chapter", chapter ? JSONValue(*chapter) : JSONValue()},
                            {"probeOkAt", optionalNumber(probeOkAt)},
                            {"samplerReadyAt", optionalNumber(samplerReadyAt)},
                            {"backendCheck", checkValue},
                            {"welcome", welcomeValue},
                            {"backendHealth", health}});
}

void FakeOnboarding::complete(const std::string& id) {
  if (!check) return;
  check->status = "completed";
  check->healthId = id;
  healthId = id;
}

std::optional<FakeAnswer> FakeOnboarding::answer(const FakeRequest& request, const FakeAccount& account) {
  if (request.route != "v1/onboarding") return std::nullopt;
  if (request.method != "POST") return FakeAnswer::withJSON(view(account));
  std::optional<JSONValue> body = tryParseJSON(request.body);
  if (!body) return FakeAnswer::error(400, "invalid_request");
  const std::string action = body->text("action", "");
  const std::string operationId = body->text("operationId", "");
  const double expected = body->number("expectedRevision", -1);
  FakeAnswer answer;
  if (action == "backend-check" && check && check->operationId == operationId) {
    checkCommands.push_back(operationId);
    answer = FakeAnswer::withJSON(view(account));
  } else if (expected != static_cast<double>(revision)) {
    answer = FakeAnswer::error(409, "onboarding_revision_conflict");
  } else if (action == "chapter" && refusedChapter && body->text("chapter", "") == *refusedChapter) {
    answer = FakeAnswer::error(409, "onboarding_chapter_refused");
  } else {
    if (action == "backend-check") {
      checkCommands.push_back(operationId);
      check = Check{operationId, "running", std::nullopt};
    } else if (action == "chapter") {
      chapter = body->text("chapter", "");
    } else if (action == "device-check") {
      probeOkAt = body->flag("capture", false) ? std::optional<std::int64_t>(1500) : std::nullopt;
      samplerReadyAt = body->flag("samplerScheduled", false) ? std::optional<std::int64_t>(1600) : std::nullopt;
    } else if (action == "prepare") {
      recordingChoice = body->text("recordingChoice", "");
      if (!welcome) welcome = welcomeOnPrepare;
    } else if (action == "ack-welcome" || action == "complete") {
      if (!welcome || welcome->id != body->text("welcomeId", "")) {
        answer = FakeAnswer::error(409, "onboarding_welcome_mismatch");
        answer.held = holdCommands;
        return answer;
      }
      if (action == "ack-welcome") {
        welcome->acknowledgedAt = 3000;
      } else {
        completedAt = 1772356502481;
      }
    }
    ++revision;
    answer = FakeAnswer::withJSON(view(account));
  }
  answer.held = holdCommands;
  return answer;
}

void FakeOnboarding::load(const JSONValue& record) {
  if (!record.isObject()) return;
  JSONRecordReader reader(record, "onboarding");
  auto time = [&](std::string_view key) -> std::optional<std::int64_t> {
    const JSONValue* value = reader.optional(key);
    if (!value) return std::nullopt;
    return readJSONInteger(*value, reader.pathOf(key));
  };
  if (const JSONValue* value = reader.optional("revision")) revision = readJSONInteger(*value, "onboarding.revision");
  chapter = reader.optionalString("chapter");
  recordingChoice = reader.optionalString("recordingChoice");
  probeOkAt = time("probeOkAt");
  samplerReadyAt = time("samplerReadyAt");
  completedAt = time("completedAt");
}

}  // namespace kw::fake
