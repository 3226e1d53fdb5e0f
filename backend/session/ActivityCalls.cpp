// The activity ledger's reads (now, worklines, timeline, detail, matters,
// recaps, the relationship and the character's history, the review), its
// corrections with their undo, and the receipt poll of a correction.
#include <variant>

#include "backend/domainwire/ActivityAnswers.h"
#include "backend/domainwire/MatterDocuments.h"
#include "backend/domainwire/NativeDomainWire.h"
#include "backend/domainwire/NativeReviewWire.h"
#include "backend/session/NativeBackendSession.h"
#include "backend/session/SessionCall.h"
#include "support/text/Text.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

using Route = NativeBackendRoute;
using Optional = std::optional<std::string>;
namespace wire = NativeDomainWire;

constexpr const char* kQuery = "invalid_activity_query";
constexpr const char* kResponse = "invalid_activity_response";
constexpr const char* kEdit = "invalid_activity_edit";
constexpr const char* kReceipt = "invalid_activity_receipt";

bool isInstant(std::int64_t value) noexcept { return session::within(value, 0, session::kLastInstant); }
bool isRevision(std::int64_t value) noexcept { return session::within(value, 0, session::kLargestCount); }
bool isDeviceId(const std::string& text) noexcept { return wire::isIdentifier(text); }

void addOptional(session::QueryItems& items, const char* name, const Optional& value) {
  if (value) items.emplace_back(name, *value);
}

Task<JSONValue> checkedRead(std::shared_ptr<BackendClient> client, Route route, session::QueryItems query,
                            void (*validate)(const JSONValue&)) {
  auto call = session::read(*client, route, std::move(query));
  JSONValue answer = co_await call;
  validate(answer);
  co_return answer;
}

// A page of `route`: a limit from 1 to `most` and a paging cursor.
Task<JSONValue> pageRead(std::shared_ptr<BackendClient> client, Route route, std::int64_t limit, std::int64_t most,
                         Optional cursor, const char* code, void (*validate)(const JSONValue&)) {
  session::require(session::within(limit, 1, most) && session::absentOr(cursor, wire::isCursor), code);
  session::QueryItems query{{"limit", session::decimal(limit)}};
  addOptional(query, "cursor", cursor);
  auto call = checkedRead(std::move(client), route, std::move(query), validate);
  co_return co_await call;
}

Task<JSONValue> now(std::shared_ptr<BackendClient> client, std::optional<std::int64_t> within) {
  session::require(!within || isInstant(*within), kQuery);
  session::QueryItems query;
  if (within) query.emplace_back("within", session::decimal(*within));
  auto call = checkedRead(std::move(client), Route::activityNow, std::move(query), wire::activityNow);
  co_return co_await call;
}

Task<JSONValue> timeline(std::shared_ptr<BackendClient> client, std::optional<std::int64_t> from,
                         std::optional<std::int64_t> to, std::int64_t limit, Optional device, Optional cursor) {
  session::require(session::within(limit, 1, 100) && (!from || isInstant(*from)) &&
                       (!to || (isInstant(*to) && (!from || *to >= *from))) &&
                       session::absentOr(cursor, wire::isCursor) && session::absentOr(device, isDeviceId),
                   kQuery);
  session::QueryItems query{{"limit", session::decimal(limit)}};
  addOptional(query, "cursor", cursor);
  if (from) query.emplace_back("from", session::decimal(*from));
  if (to) query.emplace_back("to", session::decimal(*to));
  addOptional(query, "sourceDeviceId", device);
  auto call = checkedRead(std::move(client), Route::activityTimeline, std::move(query), wire::activityTimeline);
  co_return co_await call;
}

Task<JSONValue> relationshipRead(std::shared_ptr<BackendClient> client, std::int64_t limit, Optional cursor,
                                 std::int64_t days) {
  session::require(
      session::within(limit, 1, 100) && session::within(days, 1, 366) && session::absentOr(cursor, wire::isCursor),
      "invalid_relationship_query");
  session::QueryItems query{{"limit", session::decimal(limit)}, {"days", session::decimal(days)}};
  addOptional(query, "cursor", cursor);
  auto call = checkedRead(std::move(client), Route::characterRelationship, std::move(query), wire::relationship);
  co_return co_await call;
}

Task<JSONValue> detailRead(std::shared_ptr<BackendClient> client, std::string id) {
  session::require(wire::isRecordIdentifier(id), kQuery);
  auto call = checkedRead(std::move(client), Route::activityDetail, {{"id", id}}, wire::activityDetail);
  JSONValue answer = co_await call;
  const JSONValue* found = answer.find("detail");
  co_return found ? *found : JSONValue();
}

// The worklines and the matters answer for the range they were asked for.
Task<JSONValue> rangeRead(std::shared_ptr<BackendClient> client, Route route, std::string range, Optional device,
                          void (*validate)(const JSONValue&)) {
  session::require(text::isOneOf(range, {"today", "week"}) && session::absentOr(device, isDeviceId), kQuery);
  session::QueryItems query{{"range", range}};
  addOptional(query, "sourceDeviceId", device);
  auto call = checkedRead(std::move(client), route, std::move(query), validate);
  JSONValue answer = co_await call;
  const JSONValue* distribution = answer.find("distribution");
  session::require(distribution && session::isText(distribution->find("range"), range), kResponse);
  co_return answer;
}

Task<JSONValue> recap(std::shared_ptr<BackendClient> client, Optional range, Optional logicalDay) {
  session::QueryItems query;
  if (range) {
    session::require(text::isOneOf(*range, {"today", "yesterday", "week", "previousWeek"}) && !logicalDay, kQuery);
    query.emplace_back("range", *range);
  } else if (logicalDay) {
    wire::activityDay(*logicalDay);
    query.emplace_back("logicalDay", *logicalDay);
  }
  auto call = checkedRead(std::move(client), Route::activityRecap, std::move(query), wire::activityRecap);
  JSONValue answer = co_await call;
  if (!range && logicalDay) session::require(session::isText(answer.find("logicalKey"), *logicalDay), kResponse);
  co_return answer;
}

Task<JSONValue> reviewRead(std::shared_ptr<BackendClient> client, std::string period, std::string day) {
  session::require(text::isOneOf(period, {"day", "week"}) && NativeReviewWire::day(day), "invalid_review_query");
  auto call = session::read(*client, Route::activityReview, {{"period", period}, {"day", std::move(day)}});
  JSONValue answer = co_await call;
  NativeReviewWire::validate(answer);
  session::require(session::isText(answer.find("period"), period), "invalid_review_response");
  co_return answer;
}

// A result member that must equal a body member.
struct Echo {
  const char* body;
  const char* result;
  Echo(const char* name) : body(name), result(name) {}  // the same name in both
  Echo(const char* sent, const char* answered) : body(sent), result(answered) {}
};

// A correction's body members and the result members its receipt echoes.
struct Correction {
  const char* action;
  JSONValue::Object members;
  std::vector<Echo> echoes;
};

const std::string& recordId(const std::string& id) {
  session::require(wire::isRecordIdentifier(id), kEdit);
  return id;
}

JSONValue optionalRecordId(const Optional& id) { return id ? JSONValue(recordId(*id)) : JSONValue(); }

// The name with white space and line breaks cut from both ends; what is
// checked and sent.
std::string trimmedName(const std::string& name, std::size_t most) {
  std::string trimmed(text::trimWhitespacesAndNewlines(name));
  const std::size_t length = text::utf16Length(trimmed);
  session::require(length >= 1 && length <= most, kEdit);
  return trimmed;
}

Correction correction(const NativeActivityEdit& edit) {
  using namespace ActivityEdit;
  return std::visit(
      [](const auto& e) -> Correction {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SetMattersEnabled>) {
          return {"set-matters-enabled", {{"enabled", e.enabled}}, {"enabled"}};
        } else if constexpr (std::is_same_v<E, SetMatterCompleted>) {
          return {"set-matter-completed", {{"matterId", recordId(e.id)}, {"completed", e.completed}}, {"matterId"}};
        } else if constexpr (std::is_same_v<E, RenameMatter>) {
          return {"rename-matter",
                  {{"matterId", recordId(e.id)}, {"name", trimmedName(e.name, 160)}},
                  {"matterId", "name"}};
        } else if constexpr (std::is_same_v<E, MoveMatterCard>) {
          return {"move-matter-card",
                  {{"cardId", recordId(e.id)}, {"matterId", optionalRecordId(e.matterId)}},
                  {"cardId", "matterId"}};
        } else if constexpr (std::is_same_v<E, MergeMatters>) {
          session::require(recordId(e.sourceId) != recordId(e.targetId), kEdit);
          return {"merge-matters", {{"sourceId", e.sourceId}, {"targetId", e.targetId}}, {"sourceId", "targetId"}};
        } else if constexpr (std::is_same_v<E, UndoMatterMerge>) {
          session::require(wire::isIdentifier(e.operationId), kEdit);
          return {"undo-matter-merge", {{"mergeOperationId", e.operationId}}, {"mergeOperationId"}};
        } else if constexpr (std::is_same_v<E, RenameWorkline>) {
          return {"rename-workline",
                  {{"worklineId", recordId(e.id)}, {"name", trimmedName(e.name, 80)}},
                  {"worklineId", "name"}};
        } else if constexpr (std::is_same_v<E, MoveCard>) {
          return {"move-card",
                  {{"cardId", recordId(e.id)}, {"worklineId", optionalRecordId(e.worklineId)}},
                  {"cardId", "worklineId"}};
        } else if constexpr (std::is_same_v<E, HideCard>) {
          // The hidden card's result names it "id": its exact member list
          // has no "cardId", which would never compare equal.
          return {"hide-card", {{"cardId", recordId(e.id)}}, {Echo("cardId", "id")}};
        } else {
          static_assert(std::is_same_v<E, RemoveWindow>);
          session::require(text::isOneOf(e.mode, {"delete", "exclude"}), kEdit);
          return {"remove-window", {{"id", recordId(e.id)}, {"mode", e.mode}}, {"id", "mode"}};
        }
      },
      edit);
}

JSONValue::Object correctionBody(const BackendClient& client, std::int64_t revision, std::string operationId) {
  session::require(isRevision(revision) && wire::isIdentifier(operationId), kEdit);
  JSONValue::Object body = session::mutationBody(client);
  body.emplace("operationId", std::move(operationId));
  body.emplace("expectedRevision", JSONValue(revision));
  return body;
}

// The member `name` of a receipt's result; absent reads as null.
JSONValue resultMember(const JSONValue& receipt, std::string_view name) {
  const JSONValue* result = receipt.find("result");
  const JSONValue* member = result ? result->find(name) : nullptr;
  return member ? *member : JSONValue();
}

// Any failed test of a correction's receipt, whatever it was, is one
// failure: the correction may have been applied.
template <class Check>
void checkCorrectionReceipt(Check&& check) {
  try {
    std::forward<Check>(check)();
  } catch (const std::exception&) {
    throw BackendFailure(kReceipt, std::nullopt, true);
  }
}

Task<JSONValue> edit(std::shared_ptr<BackendClient> client, NativeActivityEdit change, std::int64_t revision,
                     std::string operationId) {
  JSONValue::Object body = correctionBody(*client, revision, operationId);
  Correction made = correction(change);
  body.emplace("action", made.action);
  for (auto& [name, value] : made.members) body.emplace(name, value);
  const JSONValue sent(body);
  auto call = session::write(*client, Route::activityOperations, JSONValue(std::move(body)));
  JSONValue answer = co_await call;
  checkCorrectionReceipt([&] {
    wire::activityReceipt(answer);
    session::require(session::isText(answer.find("operationId"), operationId), kReceipt);
    session::require(*answer.find("action") == *sent.find("action"), kReceipt);
    if (const auto* completion = std::get_if<ActivityEdit::SetMatterCompleted>(&change)) {
      session::require(resultMember(answer, "completedAt").isNull() != completion->completed, kReceipt);
    }
    for (const Echo& echo : made.echoes) {
      session::require(resultMember(answer, echo.result) == *sent.find(echo.body), kReceipt);
    }
  });
  co_return answer;
}

Task<JSONValue> undoCorrection(std::shared_ptr<BackendClient> client, std::string token, std::int64_t revision,
                               std::string operationId) {
  session::require(wire::isIdentifier(token), kEdit);
  JSONValue::Object body = correctionBody(*client, revision, operationId);
  body.emplace("action", "undo-activity-correction");
  body.emplace("undoToken", token);
  auto call = session::write(*client, Route::activityOperations, JSONValue(std::move(body)));
  JSONValue answer = co_await call;
  checkCorrectionReceipt([&] {
    wire::activityReceipt(answer);
    session::require(session::isText(answer.find("operationId"), operationId) &&
                         session::isText(answer.find("action"), "undo-activity-correction") &&
                         resultMember(answer, "undoToken") == JSONValue(token),
                     kReceipt);
  });
  co_return answer;
}

Task<JSONValue> receiptPoll(std::shared_ptr<BackendClient> client, std::string operationId) {
  session::require(wire::isIdentifier(operationId), kQuery);
  auto call = checkedRead(std::move(client), Route::activityOperationsReceipt, {{"operationId", operationId}},
                          wire::activityReceipt);
  JSONValue answer = co_await call;
  session::require(session::isText(answer.find("operationId"), operationId), kReceipt);
  co_return answer;
}

}  // namespace

Task<JSONValue> NativeBackendSession::activityNow(std::optional<std::int64_t> within) const {
  return now(client_, within);
}

Task<JSONValue> NativeBackendSession::activityWorklineCatalog(std::int64_t limit, Optional cursor) const {
  return pageRead(client_, Route::activityWorklinesCatalog, limit, 100, std::move(cursor), kQuery,
                  wire::activityCatalog);
}

Task<JSONValue> NativeBackendSession::activityTimeline(std::optional<std::int64_t> from, std::optional<std::int64_t> to,
                                                       std::int64_t limit, Optional sourceDeviceId,
                                                       Optional cursor) const {
  return timeline(client_, from, to, limit, std::move(sourceDeviceId), std::move(cursor));
}

Task<JSONValue> NativeBackendSession::activityDetail(std::string id) const {
  return detailRead(client_, std::move(id));
}

Task<JSONValue> NativeBackendSession::activityWorklines(std::string range, Optional sourceDeviceId) const {
  return rangeRead(client_, Route::activityWorklines, std::move(range), std::move(sourceDeviceId),
                   wire::activityWorklines);
}

Task<JSONValue> NativeBackendSession::activityMatters(std::string range, Optional sourceDeviceId) const {
  return rangeRead(client_, Route::activityMatters, std::move(range), std::move(sourceDeviceId), wire::matters);
}

Task<JSONValue> NativeBackendSession::activityRecap(Optional range, Optional logicalDay) const {
  return recap(client_, std::move(range), std::move(logicalDay));
}

Task<JSONValue> NativeBackendSession::activityMatterDays(std::int64_t limit, Optional cursor) const {
  return pageRead(client_, Route::activityMattersDays, limit, 7, std::move(cursor), kQuery, wire::matterDays);
}

Task<JSONValue> NativeBackendSession::relationship(std::int64_t limit, Optional cursor, std::int64_t days) const {
  return relationshipRead(client_, limit, std::move(cursor), days);
}

Task<JSONValue> NativeBackendSession::characterHistory(std::int64_t limit, Optional cursor) const {
  return pageRead(client_, Route::characterHistory, limit, 100, std::move(cursor), "invalid_character_history_query",
                  wire::characterHistory);
}

Task<JSONValue> NativeBackendSession::editActivity(NativeActivityEdit change, std::int64_t revision,
                                                   std::string operationId) const {
  return edit(client_, std::move(change), revision, std::move(operationId));
}

Task<JSONValue> NativeBackendSession::undoActivityCorrection(std::string token, std::int64_t revision,
                                                             std::string operationId) const {
  return undoCorrection(client_, std::move(token), revision, std::move(operationId));
}

Task<JSONValue> NativeBackendSession::activityReceipt(std::string operationId) const {
  return receiptPoll(client_, std::move(operationId));
}

Task<JSONValue> NativeBackendSession::review(std::string period, std::string day) const {
  return reviewRead(client_, std::move(period), std::move(day));
}

}  // namespace kw
