// The player's operations that the user or the application triggers: the
// attention prompt shown, approved or cancelled, reply suggestions
// dismissed, a chat that takes the character over, a comment on an
// activity card, and the stop. Each decides what the journal now owes and
// writes it; the report itself goes out at once in a task, or with the
// next poll step.

#include <algorithm>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "features/deliveries/NativeAmbientDeliveryPlayer.h"
#include "support/async/CancellationError.h"
#include "support/base/UUID.h"

namespace kw {

namespace {

using Record = NativeAmbientDeliveryRecord;
using Journal = NativeAmbientDeliveryJournal;

}  // namespace

Task<void> NativeAmbientDeliveryPlayer::reportWeakly(std::weak_ptr<NativeAmbientDeliveryPlayer> weak, Record record) {
  auto self = weak.lock();
  if (!self) co_return;
  try {
    co_await self->deliver(std::move(record), false);
  } catch (const CancellationError&) {
  } catch (...) {
    self->fail(std::current_exception());
  }
}

Task<void> NativeAmbientDeliveryPlayer::reportHolding(std::shared_ptr<NativeAmbientDeliveryPlayer> player,
                                                      Record record) {
  try {
    co_await player->deliver(std::move(record), true);
  } catch (const CancellationError&) {
  } catch (...) {
    player->fail(std::current_exception());
  }
}

void NativeAmbientDeliveryPlayer::markAttentionDisplayed() {
  if (!attention_ || stopped_) return;
  if (firstWithCandidate(attention_->candidateId)) return;  // already journaled
  Record record = newRecord(*attention_, "attention", "displayed");
  record.displayed = true;
  try {
    if (journal_.records.size() >= Journal::mostRecords) throw BackendFailure("delivery_journal_full");
    journal_.records.push_back(record);
    save();
  } catch (...) {
    std::erase_if(journal_.records, [&](const Record& held) { return held.operationId == record.operationId; });
    fail(std::current_exception());
    return;
  }
  spawn(executor_, reportWeakly(weak_from_this(), std::move(record)));
}

Task<void> NativeAmbientDeliveryPlayer::approve(std::string candidateId) {
  if (!attention_ || attention_->candidateId != candidateId || stopped_) throw BackendFailure("attention_not_found");
  // Only a prompt that was shown, and answered no other way, can be approved.
  bool known = false;
  for (const Record& record : journal_.records) {
    if (record.candidateId != candidateId) continue;
    known = true;
    if (record.stage != "attention" || record.displayed != true || (record.outcome && *record.outcome != "displayed")) {
      throw BackendFailure("attention_in_progress");
    }
  }
  if (!known && journal_.records.size() >= Journal::mostRecords) throw BackendFailure("attention_in_progress");
  removeCandidate(candidateId);
  Record record = newRecord(*attention_, "attention", "approved");
  journal_.records.push_back(record);
  save();
  attention_.reset();
  co_await deliver(std::move(record), false);
}

void NativeAmbientDeliveryPlayer::cancelCandidate(const std::string& candidateId) {
  if (stopped_) throw BackendFailure("delivery_stopped");
  if (Record* record = firstWithCandidate(candidateId)) {
    if (record->stage == "cancel") return;  // the cancellation is owed already
    if (record->stage == "playback" && record->claimOperationId) {
      // The cancelled playback records its own outcome, which the next
      // poll step reports.
      cancelPlayback();
      attention_.reset();
      return;
    }
    markForCancellation(*record);
  } else if (attention_ && attention_->candidateId == candidateId && journal_.records.size() < Journal::mostRecords) {
    journal_.records.push_back(newRecord(*attention_, "cancel", "cancelled"));
  } else {
    throw BackendFailure("attention_not_found");
  }
  cancelPlayback();
  save();
  attention_.reset();
}

void NativeAmbientDeliveryPlayer::settleSuggestions(const std::optional<BackendDelivery>& delivery,
                                                    const std::string& outcome) {
  if (outcome != "dismissed" || !delivery) return;
  if (stopped_) throw BackendFailure("delivery_stopped");
  if (delivery->kind != "proactive" || delivery->stage != "playback") return;
  const std::vector<Record> before = journal_.records;
  if (Record* record = firstWithCandidate(delivery->candidateId)) {
    if (record->stage != "playback") return;
    // Reported once the playback has been acknowledged as played.
    record->dismissAfterPlayback = true;
  } else {
    if (journal_.records.size() >= Journal::mostRecords) throw BackendFailure("delivery_journal_full");
    journal_.records.push_back(newRecord(*delivery, "suggestions", "dismissed"));
  }
  try {
    save();
  } catch (...) {
    journal_.records = before;
    throw;
  }
}

void NativeAmbientDeliveryPlayer::interruptForUserChat() {
  const std::optional<BackendDelivery> waiting = attention_;
  cancelPlayback();
  attention_.reset();
  for (Record& record : journal_.records) {
    const bool keeps = record.stage == "cancel" || record.stage == "suggestions" ||
                       (waiting && record.candidateId == waiting->candidateId) ||
                       (record.stage == "attention" && record.outcome == "cancelled") ||
                       // A claimed playback records its own outcome once cut.
                       (record.stage == "playback" && record.claimOperationId) ||
                       (record.stage == "playback" && record.dismissAfterPlayback == true);
    if (!keeps) markForCancellation(record);
  }
  std::optional<Record> added;
  if (waiting) {
    removeCandidate(waiting->candidateId);
    if (journal_.records.size() >= Journal::mostRecords) throw BackendFailure("delivery_journal_full");
    added = newRecord(*waiting, "attention", "cancelled");
    journal_.records.push_back(*added);
  }
  if (!journal_.records.empty()) save();
  if (added) spawn(executor_, reportWeakly(weak_from_this(), std::move(*added)));
}

Task<JSONValue> NativeAmbientDeliveryPlayer::requestComment(std::string batchId) {
  if (stopped_) throw BackendFailure("delivery_stopped");
  auto call = operations_.comment;
  const auto earlier = std::find_if(journal_.comments.begin(), journal_.comments.end(),
                                    [&](const Comment& comment) { return comment.batchId == batchId; });
  if (earlier != journal_.comments.end()) {
    // The same card again: the answer of the operation already started.
    const Comment comment = *earlier;
    auto asking = call(comment.operationId, std::nullopt);
    JSONValue result = co_await asking;
    settleComment(comment, result);
    co_return result;
  }
  if (journal_.comments.size() >= Journal::mostComments) throw BackendFailure("comment_journal_full");
  const Comment comment{batchId, makeLowerCaseUUID()};
  // Kept in memory even when the write fails: the next write takes it.
  journal_.comments.push_back(comment);
  save();
  auto starting = call(comment.operationId, std::move(batchId));
  JSONValue result = co_await starting;
  settleComment(comment, result);
  co_return result;
}

void NativeAmbientDeliveryPlayer::stop() {
  std::vector<std::string> interrupted;
  for (const Record& record : journal_.records) {
    if (record.executing) interrupted.push_back(record.operationId);
  }
  stopped_ = true;
  cancelPlayback();
  attention_.reset();
  for (Record& record : journal_.records) {
    if (!record.executing) continue;
    record.executing = false;
    record.outcome = record.dismissAfterPlayback == true ? "played" : "cancelled";
  }
  if (!journal_.records.empty()) {
    try {
      save();
    } catch (...) {
      fail(std::current_exception());
      return;
    }
  }
  // These reports go out although the player is stopped; each holds the
  // player until it ends.
  std::shared_ptr<NativeAmbientDeliveryPlayer> self = weak_from_this().lock();
  if (!self) return;
  for (const std::string& operationId : interrupted) {
    if (const Record* record = withOperation(operationId)) spawn(executor_, reportHolding(self, *record));
  }
}

}  // namespace kw
