#include "tests/fakebackend/FakeDomainPlane.h"

#include <algorithm>
#include <stdexcept>

#include "support/base/Base64.h"
#include "support/base/Digest.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

constexpr std::uint64_t kPartSize = 131072;
constexpr std::int64_t kNow = 1767225600000;  // 2026-01-01, the fake's clock for what it stamps

// Objects of the patch merge into those of the document, member by member;
// every other value replaces.
void merge(JSONValue& target, const JSONValue& patch) {
  JSONValue::Object* into = target.mutableObject();
  if (!into || !patch.isObject()) {
    target = patch;
    return;
  }
  for (const auto& [name, value] : patch.dictionary()) merge((*into)[name], value);
}

std::optional<std::int64_t> whole(const JSONValue* value) {
  if (!value || !value->number()) return std::nullopt;
  double n = *value->number();
  if (n != static_cast<double>(static_cast<std::int64_t>(n))) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

JSONValue member(const JSONValue& body, std::string_view name) {
  const JSONValue* found = body.find(name);
  return found ? *found : JSONValue();
}

}  // namespace

std::string FakeDomainPlane::artifactBytes(std::uint64_t size) {
  std::string bytes(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

void FakeDomainPlane::load(const JSONValue& domain) {
  if (!domain.isObject()) return;
  loaded_ = true;
  if (const JSONValue* found = domain.find("settings")) settings = *found;
  if (const JSONValue* found = domain.find("character")) character = *found;
  for (const JSONValue& entry : domain.list("history")) history[entry.text("id", "")] = entry;
  for (const auto& [route, document] :
       domain.find("documents") ? domain.find("documents")->dictionary() : JSONValue::Object{}) {
    documents[route] = document;
  }
  for (const JSONValue& entry : domain.list("artifacts")) {
    const std::optional<std::int64_t> size = whole(entry.find("bytes"));
    std::string bytes = artifactBytes(static_cast<std::uint64_t>(size.value_or(0)));
    // An attachment the program opens needs real content (an image).
    if (const JSONValue* content = entry.find("base64")) {
      std::optional<std::string> decoded = decodeBase64Strict(content->text());
      if (!decoded) throw std::invalid_argument("domain.artifacts: \"base64\" is not base64");
      bytes = std::move(*decoded);
    }
    artifacts[entry.text("artifactId", "")] = Artifact{
        entry.text("attachmentId", ""), entry.text("mimeType", "application/octet-stream"), std::move(bytes)};
  }
}

std::optional<FakeAnswer> FakeDomainPlane::answer(const FakeRequest& request, const FakeAccount&) {
  if (!loaded_) return std::nullopt;
  if (request.method == "POST") {
    std::optional<JSONValue> body = tryParseJSON(request.body);
    if (!body || !body->isObject()) return FakeAnswer::error(400, "invalid_request");
    return write(request, *body);
  }
  if (request.method == "GET") return read(request);
  return std::nullopt;
}

std::optional<FakeAnswer> FakeDomainPlane::write(const FakeRequest& request, const JSONValue& body) {
  const std::string& route = request.route;
  if (route == "v1/settings" && settings.isObject()) return patch(settings, body, false);
  if (route == "v1/character" && character.isObject()) return patch(character, body, true);
  // The memory routes answer without a generation.
  if (route == "v1/memory/clear") {
    undoTokens.clear();
    return FakeAnswer::withJSON(
        JSONValue::object({{"clearedAt", kNow}, {"sessionId", "chat_" + std::to_string(++counter_)}}));
  }
  if (route == "v1/memory/items/forget") {
    const std::string item = body.text("itemId", "");
    const std::string token = "undo_" + std::to_string(++counter_);
    undoTokens[token] = item;
    return FakeAnswer::withJSON(JSONValue::object({{"itemId", item}, {"undoToken", token}}));
  }
  if (route == "v1/memory/items/undo") {
    auto found = undoTokens.find(body.text("undoToken", ""));
    if (found == undoTokens.end()) return FakeAnswer::error(404, "memory_item_not_found");
    JSONValue receipt = JSONValue::object({{"itemId", found->second}, {"state", "kept"}});
    undoTokens.erase(found);
    return FakeAnswer::withJSON(std::move(receipt));
  }
  if (route == "v1/history/operations") return historyOperation(body);
  if (route == "v1/activity/operations") return correction(body);
  return std::nullopt;
}

FakeAnswer FakeDomainPlane::patch(JSONValue& document, const JSONValue& body, bool characterDocument) {
  const std::optional<std::int64_t> expected = whole(body.find("expectedRevision"));
  const std::optional<std::int64_t> revision = whole(document.find("revision"));
  if (!expected || expected != revision) return FakeAnswer::error(409, "revision_conflict");
  JSONValue::Object& fields = *document.mutableObject();
  if (characterDocument) {
    // A character patch sets members of the character's state.
    const JSONValue patched = member(body, "patch");
    for (const auto& [name, value] : patched.dictionary()) {
      if (JSONValue::Object* state = fields["state"].mutableObject(); state && state->contains(name)) {
        (*state)[name] = value;
      }
    }
  } else {
    merge(fields["settings"], member(body, "patch"));
  }
  fields["revision"] = JSONValue(*revision + 1);
  return FakeAnswer::domain(document);
}

FakeAnswer FakeDomainPlane::historyOperation(const JSONValue& body) {
  const std::string action = body.text("action", "");
  const JSONValue input = member(body, "input");
  auto answer = [&](JSONValue result) {
    return FakeAnswer::domain(JSONValue::object({{"action", action}, {"result", std::move(result)}}));
  };
  if (action == "create") {
    const std::string id = "hist_" + std::to_string(++counter_);
    JSONValue entry = JSONValue::object({{"id", id},
                                         {"schemaVersion", 1},
                                         {"kind", "note"},
                                         {"title", member(input, "title")},
                                         {"body", member(input, "body")},
                                         {"occurredAt", nullptr},
                                         {"logicalDay", member(input, "logicalDay")},
                                         {"sourceTimeZone", nullptr},
                                         {"timePrecision", input.find("logicalDay") ? "day" : "unknown"},
                                         {"facts", JSONValue::Array{}},
                                         {"references", JSONValue::Array{}},
                                         {"worklineId", nullptr},
                                         {"source", "user"},
                                         {"visibility", "visible"},
                                         {"derived", nullptr},
                                         {"revision", 1},
                                         {"importedAt", nullptr},
                                         {"createdAt", kNow}});
    history[id] = entry;
    return answer(std::move(entry));
  }
  auto found = history.find(input.text("id", ""));
  if (found == history.end()) return FakeAnswer::error(404, "history_entry_not_found");
  if (whole(input.find("expectedRevision")) != whole(found->second.find("revision"))) {
    return FakeAnswer::error(409, "revision_conflict");
  }
  if (action == "delete") {
    history.erase(found);
    return answer(JSONValue::object({{"deleted", true}}));
  }
  JSONValue& entry = found->second;
  const JSONValue patched = member(input, "patch");
  for (const auto& [name, value] : patched.dictionary()) {
    if (name != "id" && name != "revision" && entry.dictionary().contains(name)) (*entry.mutableObject())[name] = value;
  }
  (*entry.mutableObject())["revision"] = JSONValue(*whole(entry.find("revision")) + 1);
  return answer(entry);
}

FakeAnswer FakeDomainPlane::correction(const JSONValue& body) {
  const std::optional<std::int64_t> expected = whole(body.find("expectedRevision"));
  if (!expected || *expected != ledgerRevision) return FakeAnswer::error(409, "revision_conflict");
  const std::string action = body.text("action", "");
  const std::string operationId = body.text("operationId", "");
  auto echo = [&](std::initializer_list<std::string_view> names) {
    JSONValue::Object result;
    for (std::string_view name : names) result.emplace(std::string(name), member(body, name));
    return result;
  };
  JSONValue::Object result;
  if (action == "set-matters-enabled") {
    result = echo({"enabled"});
  } else if (action == "set-matter-completed") {
    result = echo({"matterId"});
    result.emplace("completedAt", body.flag("completed", false) ? JSONValue(kNow) : JSONValue());
    result.emplace("previousCompletedAt", nullptr);
  } else if (action == "rename-matter") {
    result = echo({"matterId", "name"});
    result.emplace("previousName", "");
  } else if (action == "move-matter-card") {
    result = echo({"cardId", "matterId"});
    result.emplace("previousMatterId", nullptr);
  } else if (action == "merge-matters") {
    result = echo({"sourceId", "targetId"});
    result.emplace("previousCompletedAt", nullptr);
    result.emplace("completedAt", kNow);
    result.emplace("changeIds", JSONValue::array({1}));
  } else if (action == "undo-matter-merge") {
    result = echo({"mergeOperationId"});
  } else if (action == "rename-workline") {
    result = echo({"worklineId", "name"});
  } else if (action == "move-card") {
    result = echo({"cardId", "worklineId"});
  } else if (action == "hide-card") {
    result = JSONValue::Object{{"id", member(body, "cardId")}, {"batchId", nullptr}, {"hidden", true}};
  } else if (action == "remove-window") {
    result = echo({"id", "mode"});
    result.emplace("batchId", nullptr);
    result.emplace("deleted", true);
    for (const char* list : {"removedCardIds", "removedFactIds", "removedArtifactIds"}) {
      result.emplace(list, JSONValue::Array{});
    }
    result.emplace("removedObservationCount", 0);
    result.emplace("removedInterestSignalCount", 0);
  } else if (action == "undo-activity-correction") {
    result = JSONValue::Object{
        {"summary", "Correction undone"}, {"undoToken", member(body, "undoToken")}, {"state", "undone"}};
  } else {
    return FakeAnswer::error(400, "unknown_action");
  }
  ++ledgerRevision;
  JSONValue receipt = JSONValue::object({{"operationId", operationId},
                                         {"revision", ledgerRevision},
                                         {"action", action},
                                         {"result", JSONValue(std::move(result))}});
  corrections[operationId] = receipt;
  return FakeAnswer::domain(std::move(receipt));
}

std::optional<FakeAnswer> FakeDomainPlane::read(const FakeRequest& request) {
  const std::string& route = request.route;
  const std::map<std::string, std::string> query = request.queryMap();
  auto queried = [&](const std::string& name) {
    auto found = query.find(name);
    return found == query.end() ? std::optional<std::string>() : found->second;
  };
  if (route == "v1/settings" && settings.isObject()) return FakeAnswer::domain(settings);
  if (route == "v1/character" && character.isObject()) return FakeAnswer::domain(character);
  if (route == "v1/history") {
    JSONValue::Array entries;
    for (const auto& [id, entry] : history) entries.push_back(entry);
    const std::size_t limit = static_cast<std::size_t>(std::stoll(queried("limit").value_or("100")));
    if (entries.size() > limit) entries.resize(limit);
    return FakeAnswer::domain(JSONValue::object({{"entries", JSONValue(std::move(entries))}, {"nextCursor", nullptr}}));
  }
  if (route == "v1/history/detail") {
    auto found = history.find(queried("id").value_or(""));
    return FakeAnswer::domain(JSONValue::object({{"entry", found == history.end() ? JSONValue() : found->second}}));
  }
  if (route == "v1/activity/operations/receipt") {
    auto found = corrections.find(queried("operationId").value_or(""));
    if (found == corrections.end()) return FakeAnswer::error(404, "not_found");
    return FakeAnswer::domain(found->second);
  }
  if (route == "v1/activity/artifact") return artifact(query);
  auto found = documents.find(route);
  if (found == documents.end()) return std::nullopt;
  JSONValue document = found->second;
  // Where the client checks an echo of its request, the document is made
  // to answer that request.
  if (route == "v1/activity/review") {
    document = member(document, queried("period").value_or("day"));
  } else if (route == "v1/activity/worklines" || route == "v1/activity/matters") {
    if (JSONValue::Object* distribution = (*document.mutableObject())["distribution"].mutableObject()) {
      (*distribution)["range"] = JSONValue(queried("range").value_or("today"));
    }
  } else if (route == "v1/activity/recap") {
    if (std::optional<std::string> day = queried("logicalDay")) (*document.mutableObject())["logicalKey"] = *day;
  }
  return FakeAnswer::domain(std::move(document));
}

FakeAnswer FakeDomainPlane::artifact(const std::map<std::string, std::string>& query) const {
  auto id = query.find("artifactId");
  auto found = id == query.end() ? artifacts.end() : artifacts.find(id->second);
  if (found == artifacts.end()) return FakeAnswer::error(404, "artifact_not_found");
  const Artifact& kept = found->second;
  const std::uint64_t size = kept.bytes.size();
  const std::uint64_t parts = (size + kPartSize - 1) / kPartSize;
  JSONValue part;
  if (auto asked = query.find("part"); asked != query.end()) {
    const std::uint64_t index = std::stoull(asked->second);
    if (index >= parts) return FakeAnswer::error(404, "artifact_part_not_found");
    const std::string bytes = kept.bytes.substr(index * kPartSize, kPartSize);
    part = JSONValue::object({{"index", static_cast<std::int64_t>(index)}, {"data", encodeBase64(bytes)}});
  }
  return FakeAnswer::domain(JSONValue::object({{"artifactId", id->second},
                                               {"attachmentId", kept.attachmentId},
                                               {"mimeType", kept.mimeType},
                                               {"sha256", sha256Hex(kept.bytes)},
                                               {"bytes", static_cast<std::int64_t>(size)},
                                               {"parts", static_cast<std::int64_t>(parts)},
                                               {"part", std::move(part)}}));
}

}  // namespace kw::fake
