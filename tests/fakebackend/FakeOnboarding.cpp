#include "tests/fakebackend/FakeOnboarding.h"

#include <initializer_list>
#include <stdexcept>

#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "support/json/JSONRecordReader.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

JSONValue optionalNumber(const std::optional<std::int64_t>& value) { return value ? JSONValue(*value) : JSONValue(); }

bool oneOf(const std::string& text, std::initializer_list<std::string_view> allowed) {
  for (std::string_view word : allowed) {
    if (text == word) return true;
  }
  return false;
}

// A member of the admin script that must be a string from `allowed`.
std::optional<std::string> scriptWord(const JSONValue& script, const char* key,
                                      std::initializer_list<std::string_view> allowed) {
  const JSONValue* member = script.find(key);
  if (!member) return std::nullopt;
  if (!member->isString() || !oneOf(member->text(), allowed)) {
    throw std::invalid_argument(std::string(key) + ": not one of the accepted values");
  }
  return member->text();
}

}  // namespace

std::string FakeOnboarding::welcomeLine(std::string_view acceptLanguage) {
  if (acceptLanguage.rfind("zh", 0) == 0) return "我搬进来啦。以后我就在这儿陪着你。";
  if (acceptLanguage.rfind("ja", 0) == 0) return "引っ越してきたよ。これからはここでそばにいるね。";
  return "I've moved in. I'll be right here with you from now on.";
}

void FakeOnboarding::applyScript(const JSONValue& script, FakeSessionRoutes& routes) {
  if (!script.isObject()) throw std::invalid_argument("the script is not an object");
  const std::optional<std::string> newChapter =
      scriptWord(script, "chapter", {"meeting", "settling", "trust", "connect", "movein"});
  const std::optional<std::string> address = scriptWord(script, "address", {"unanswered", "answered"});
  const std::optional<std::string> occupation = scriptWord(script, "occupation", {"unanswered", "answered", "skipped"});
  const JSONValue* categories = script.find("categories");
  if (categories) {
    const JSONValue::Array* items = categories->array();
    if (!items) throw std::invalid_argument("categories: not a list");
    for (const JSONValue& item : *items) {
      if (!item.isString()) throw std::invalid_argument("categories: not a list of strings");
    }
  }
  const JSONValue* consent = script.find("consent");
  if (consent && !consent->isBool()) throw std::invalid_argument("consent: not true or false");

  if (newChapter && newChapter != chapter) {
    chapter = newChapter;
    ++revision;
  }
  if (address) {
    routes.addressStatus = *address;
    if (*address == "unanswered") routes.addressValue.clear();
  }
  if (occupation) {
    routes.occupationStatus = *occupation;
    if (*occupation != "answered") routes.occupationCategories.clear();
  }
  if (categories) routes.occupationCategories = *categories->array();
  if (consent && *consent->boolean() != routes.consentEnabled) {
    routes.consentEnabled = *consent->boolean();
    ++routes.consentRevision;
  }
}

JSONValue FakeOnboarding::scriptState(const FakeSessionRoutes& routes) const {
  return JSONValue::object({{"chapter", chapter ? JSONValue(*chapter) : JSONValue()},
                            {"revision", JSONValue(revision)},
                            {"completed", completedAt.has_value()},
                            {"address", routes.addressStatus},
                            {"addressValue", routes.addressValue},
                            {"occupation", routes.occupationStatus},
                            {"categories", JSONValue(routes.occupationCategories)},
                            {"consent", routes.consentEnabled},
                            {"recordingChoice", recordingChoice ? JSONValue(*recordingChoice) : JSONValue()}});
}

namespace {}  // namespace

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
      if (autoCompleteCheck) complete(*autoCompleteCheck);
    } else if (action == "chapter") {
      chapter = body->text("chapter", "");
    } else if (action == "device-check") {
      probeOkAt = body->flag("capture", false) ? std::optional<std::int64_t>(1500) : std::nullopt;
      samplerReadyAt = body->flag("samplerScheduled", false) ? std::optional<std::int64_t>(1600) : std::nullopt;
    } else if (action == "prepare") {
      recordingChoice = body->text("recordingChoice", "");
      if (!welcome && welcomeOnPrepare) {
        welcome = welcomeOnPrepare;
        const std::string* language = request.header("Accept-Language");
        if (welcome->text.empty()) welcome->text = welcomeLine(language ? *language : "");
      }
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

void FakeOnboarding::load(const JSONValue& record, FakeSessionRoutes& routes) {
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
  autoCompleteCheck = reader.optionalString("autoCompleteCheck");
  JSONValue::Object questions;
  for (const char* key : {"address", "occupation", "categories", "consent"}) {
    if (const JSONValue* value = reader.optional(key)) questions[key] = *value;
  }
  try {
    applyScript(JSONValue(std::move(questions)), routes);
  } catch (const std::invalid_argument& e) {
    throw JSONRecordError(JSONRecordError::Kind::dataCorrupted, "onboarding", "onboarding." + std::string(e.what()));
  }
}

}  // namespace kw::fake
