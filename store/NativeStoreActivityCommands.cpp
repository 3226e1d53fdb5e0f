#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "backend/session/CommandNames.h"
#include "backend/session/NativeBackendSession.h"
#include "store/NativeActivityAnalysis.h"
#include "store/NativeStore.h"
#include "store/NativeStoreParameters.h"
#include "support/async/CancellationError.h"
#include "support/base/NativeError.h"
#include "support/base/Numeric.h"
#include "support/calendar/Calendar.h"

// The business commands of the activity ledger: recaps, the review, the
// chronicle timeline, batch details, matters and worklines, and the user's
// corrections to them. Reads go straight to the session; jobs and edits go
// through the store's journaled activity operations. Every parameter is
// checked before anything is sent.

namespace kw {

namespace {

using Params = NativeStore::Params;
using ActivityRequest = PaidActivityRequest;

// Missing gives absent; present it must be a string.
std::optional<std::string> strictOptionalString(const Params& params, std::string_view key, const char* invalidCode) {
  const JSONValue* value = parameter(params, key);
  if (!value) return std::nullopt;
  if (!value->isString()) throw NativeError(invalidCode);
  return *value->string();
}

std::string requiredString(const Params& params, std::string_view key, const char* invalidCode) {
  const JSONValue* value = parameter(params, key);
  if (!value || !value->isString()) throw NativeError(invalidCode);
  return *value->string();
}

// The key must be there: null gives absent, otherwise a string.
std::optional<std::string> nullableRequiredString(const Params& params, std::string_view key, const char* invalidCode) {
  const JSONValue* value = parameter(params, key);
  if (!value) throw NativeError(invalidCode);
  if (value->isNull()) return std::nullopt;
  if (!value->isString()) throw NativeError(invalidCode);
  return *value->string();
}

constexpr std::int64_t kLongestDayOffset = 36500;

}  // namespace

bool NativeStore::isActivityCommand(std::string_view name) { return activityCommand(name) != nullptr; }

Task<JSONValue> NativeStore::activityDayRange(const Params& params, Session session) {
  const JSONValue* given = parameter(params, "offset");
  std::int64_t offset = 0;
  if (given && given->isNumber()) {
    const std::optional<std::int64_t> whole = exactInt64(*given->number());
    if (!whole || *whole < -kLongestDayOffset || *whole > kLongestDayOffset) {
      throw NativeError("invalid_activity_day_offset");
    }
    offset = *whole;
  }
  auto readToday = session->activityRecap("today", std::nullopt);
  const JSONValue today = co_await readToday;
  if (offset == 0) co_return today;
  const std::optional<std::string> day =
      addCalendarDays(today.text("logicalKey", ""), static_cast<std::int32_t>(offset));
  if (!day) throw NativeError("invalid_activity_day");
  auto read = session->activityRecap(std::nullopt, *day);
  co_return co_await read;
}

Task<JSONValue> NativeStore::runActivityCommand(const std::string& name, const Params& params, const Session& session,
                                                std::int64_t generation) {
  // The check a command makes before its answer changes store state.
  const Check current = [&] {
    if (*dataGeneration_ != generation || !*isConnected) throw CancellationError();
  };
  const ActivityCommand run = activityCommand(name);
  if (!run) throw NativeError("backend_domain_not_implemented:" + name);
  co_return co_await run(*this, params, session, current);
}

NativeStore::ActivityCommand NativeStore::activityCommand(std::string_view name) {
  struct Row {
    std::string_view text;
    ActivityCommand run;
  };
  static const Row table[] = {
      {command::recapGenerate,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         const std::string day = requiredString(params, "day", "invalid_activity_request");
         auto call = store.submitPaidActivity({ActivityRequest::Recap{std::nullopt, day}}, session);
         co_return co_await call;
       }},
      {command::recapGet,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         const std::optional<std::string> day = strictOptionalString(params, "day", "invalid_activity_query");
         static const std::set<std::string, std::less<>> kRanges{"today", "yesterday", "week", "previousWeek"};
         if (day && kRanges.contains(*day)) {
           auto call = session->activityRecap(*day, std::nullopt);
           co_return co_await call;
         }
         auto call = session->activityRecap(std::nullopt, day);
         co_return co_await call;
       }},
      {command::activityReprocess,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call =
             store.submitPaidActivity({ActivityRequest::RetryBatch{stringParameterOr(params, "batchId")}}, session);
         co_return co_await call;
       }},
      {command::activityDayReprocess,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         const std::string day = requiredString(params, "day", "invalid_activity_request");
         ActivityRequest::ReprocessDay job{std::nullopt, day, true, 100, stringParameter(params, "sourceDeviceId")};
         auto call = store.submitPaidActivity({std::move(job)}, session);
         co_return co_await call;
       }},
      {command::activityNow,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         if (!params.empty()) throw NativeError("invalid_activity_query");
         auto call = session->activityNow(std::nullopt);
         co_return co_await call;
       }},
      {command::activityReview,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = session->review(stringParameterOr(params, "period", "week"), stringParameterOr(params, "day"));
         co_return co_await call;
       }},
      {command::activityChronicleTimeline,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         static const std::set<std::string, std::less<>> kAllowed{"from", "to", "limit", "sourceDeviceId", "cursor"};
         for (const auto& [key, value] : params) {
           if (!kAllowed.contains(key)) throw NativeError("invalid_activity_query");
         }
         std::optional<std::string> device = strictOptionalString(params, "sourceDeviceId", "invalid_activity_query");
         const std::optional<std::int64_t> from = activityInstant(parameter(params, "from"));
         const std::optional<std::int64_t> to = activityInstant(parameter(params, "to"));
         const std::int64_t limit = pageLimit(parameter(params, "limit"), 40, 100);
         auto call = session->activityTimeline(from, to, limit, std::move(device), stringParameter(params, "cursor"));
         co_return co_await call;
       }},
      {command::activityBatchDetail,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = session->activityDetail(stringParameterOr(params, "batchId"));
         const JSONValue answer = co_await call;
         current();
         JSONValue::Object detail = answer.isObject() ? answer.dictionary() : JSONValue::Object{};
         const JSONValue* batch = answer.find("batch");
         const std::string batchId = batch ? batch->text("id", "") : "";
         detail.insert_or_assign("localArtifacts", store.captureArtifacts ? store.captureArtifacts->items(batchId)
                                                                          : JSONValue(JSONValue::Array{}));
         co_return JSONValue(std::move(detail));
       }},
      {command::activityDayRange,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = store.activityDayRange(params, session);
         co_return co_await call;
       }},
      {command::activityCardHide,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         const JSONValue* hidden = parameter(params, "hidden");
         if (!hidden || hidden->boolean() != std::optional<bool>(true)) throw NativeError("invalid_activity_edit");
         auto call = store.editActivity(ActivityEdit::HideCard{stringParameterOr(params, "id")}, session,
                                        stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::activityWindowRemove,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = store.editActivity(
             ActivityEdit::RemoveWindow{stringParameterOr(params, "id"), stringParameterOr(params, "mode")}, session,
             stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::activityOperationsReceipt,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = session->activityReceipt(stringParameterOr(params, "operationId"));
         co_return co_await call;
       }},
      {command::mattersDays,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = session->activityMatterDays(7, stringParameter(params, "cursor"));
         co_return co_await call;
       }},
      {command::mattersDistribution,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = session->activityMatters(stringParameterOr(params, "range", "today"), std::nullopt);
         const JSONValue answer = co_await call;
         current();
         const std::int64_t revision = ledgerRevision(answer, "invalid_activity_query");
         const JSONValue* health = answer.find("analysisHealth");
         store.snapshot.set(nativeAttentionSnapshot(
             nativeActivityAnalysisSnapshot(*store.snapshot, health ? *health : JSONValue()), std::nullopt,
             static_cast<bool>(store.official)));
         store.activityRevision.set(revision);
         co_return answer;
       }},
      {command::mattersEnable,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         const JSONValue* enabled = parameter(params, "enabled");
         if (!enabled || !enabled->isBool()) throw NativeError("invalid_activity_edit");
         auto call = store.editActivity(ActivityEdit::SetMattersEnabled{*enabled->boolean()}, session,
                                        stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::mattersRename,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = store.editActivity(
             ActivityEdit::RenameMatter{stringParameterOr(params, "id"), stringParameterOr(params, "name")}, session,
             stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::mattersMove,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         std::optional<std::string> matter = nullableRequiredString(params, "matterId", "invalid_activity_edit");
         auto call =
             store.editActivity(ActivityEdit::MoveMatterCard{stringParameterOr(params, "cardId"), std::move(matter)},
                                session, stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::mattersMerge,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = store.editActivity(
             ActivityEdit::MergeMatters{stringParameterOr(params, "sourceId"), stringParameterOr(params, "targetId")},
             session, stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::mattersUndoMerge,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = store.editActivity(ActivityEdit::UndoMatterMerge{stringParameterOr(params, "mergeOperationId")},
                                        session, stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::worklinesList,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         std::optional<std::string> cursor = strictOptionalString(params, "cursor", "invalid_activity_query");
         const std::int64_t limit = pageLimit(parameter(params, "limit"), 100, 100);
         auto call = session->activityWorklineCatalog(limit, std::move(cursor));
         co_return co_await call;
       }},
      {command::worklinesDistribution,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         std::optional<std::string> device = strictOptionalString(params, "sourceDeviceId", "invalid_activity_query");
         const std::string range = strictOptionalString(params, "range", "invalid_activity_query").value_or("today");
         auto call = session->activityWorklines(range, std::move(device));
         const JSONValue answer = co_await call;
         current();
         store.activityRevision.set(ledgerRevision(answer, "invalid_activity_query"));
         const JSONValue* distribution = answer.find("distribution");
         co_return distribution ? *distribution : JSONValue();
       }},
      {command::worklinesRename,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         auto call = store.editActivity(
             ActivityEdit::RenameWorkline{stringParameterOr(params, "id"), stringParameterOr(params, "name")}, session,
             stringParameter(params, "operationId"));
         co_return co_await call;
       }},
      {command::worklinesMove,
       [](NativeStore& store, const Params& params, const Session& session, const Check& current) -> Task<JSONValue> {
         std::optional<std::string> workline = nullableRequiredString(params, "worklineId", "invalid_activity_edit");
         auto call =
             store.editActivity(ActivityEdit::MoveCard{stringParameterOr(params, "cardId"), std::move(workline)},
                                session, stringParameter(params, "operationId"));
         co_return co_await call;
       }},
  };
  for (const Row& row : table) {
    if (row.text == name) return row.run;
  }
  return nullptr;
}

}  // namespace kw
