#include "features/deliveries/NativeAmbientDeliveryPlayer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationCheck.h"
#include "support/async/CancellationError.h"
#include "support/async/Clock.h"
#include "support/async/Sleep.h"
#include "support/base/UUID.h"

namespace kw {

// One running playback: what it plays, its claim, its task and the watch
// that cuts it short before the claim's lease ends.
struct NativeAmbientDeliveryPlayer::Playback {
  BackendDelivery delivery;
  std::optional<BackendDeliveryClaim> claim;
  TaskHandle<void> task;
  TaskHandle<void> leaseWatch;
};

namespace {

using Record = NativeAmbientDeliveryRecord;

// The backend's answers that end a delivery for good: the claim or the
// report cannot succeed later either.
constexpr std::array claimRefusals = {"target_unavailable", "delivery_claimed",   "claim_lost",
                                      "delivery_conflict",  "delivery_not_found", "candidate_expired"};
constexpr std::array reportRefusals = {"delivery_not_found", "delivery_conflict", "candidate_expired", "claim_lost"};

template <std::size_t N>
bool among(const std::array<const char*, N>& codes, const std::string& code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The code of a backend failure, or none for any other error.
std::optional<std::string> backendCode(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& failure) {
    return failure.code();
  } catch (...) {
    return std::nullopt;
  }
}

// Clears the polling flag however the step ends.
class PollingFlag {
 public:
  explicit PollingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~PollingFlag() { flag_ = false; }
  PollingFlag(const PollingFlag&) = delete;
  PollingFlag& operator=(const PollingFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

NativeAmbientDeliveryPlayer::NativeAmbientDeliveryPlayer(Executor& executor, BackendBinding binding,
                                                         const std::filesystem::path& directory,
                                                         Operations operations, FileCalls& calls)
    : executor_(executor),
      calls_(calls),
      binding_(std::move(binding)),
      file_(directory / NativeAmbientDeliveryJournal::fileName),
      operations_(std::move(operations)) {
  std::optional<NativeAmbientDeliveryJournal> loaded = NativeAmbientDeliveryJournal::load(file_, binding_);
  if (!loaded) return;
  journal_ = std::move(*loaded);
  // A record still executing was cut off by a crash in its playback: it
  // counts as played when the user had already dismissed its suggestions,
  // else as cancelled, and the first poll step reports that.
  for (Record& record : journal_.records) {
    if (!record.executing) continue;
    record.executing = false;
    record.outcome = record.dismissAfterPlayback == true ? "played" : "cancelled";
  }
  save();
}

NativeAmbientDeliveryPlayer::~NativeAmbientDeliveryPlayer() {
  if (playback_ && playback_->leaseWatch) playback_->leaseWatch.cancel();
}

void NativeAmbientDeliveryPlayer::save() { journal_.save(file_, binding_, calls_); }

void NativeAmbientDeliveryPlayer::fail(std::exception_ptr error) const {
  if (onFailure) onFailure(std::move(error));
}

bool NativeAmbientDeliveryPlayer::playing() const { return playback_ && !playback_->task.isDone(); }

void NativeAmbientDeliveryPlayer::cancelPlayback() {
  if (playback_ && playback_->task) playback_->task.cancel();
}

std::optional<std::string> NativeAmbientDeliveryPlayer::attention() const {
  if (!attention_) return std::nullopt;
  return attention_->candidateId;
}

NativeAmbientDeliveryRecord* NativeAmbientDeliveryPlayer::firstWithCandidate(const std::string& candidateId) {
  for (Record& record : journal_.records) {
    if (record.candidateId == candidateId) return &record;
  }
  return nullptr;
}

NativeAmbientDeliveryRecord* NativeAmbientDeliveryPlayer::withOperation(const std::string& operationId) {
  for (Record& record : journal_.records) {
    if (record.operationId == operationId) return &record;
  }
  return nullptr;
}

void NativeAmbientDeliveryPlayer::removeCandidate(const std::string& candidateId) {
  std::erase_if(journal_.records, [&](const Record& record) { return record.candidateId == candidateId; });
}

void NativeAmbientDeliveryPlayer::markForCancellation(Record& record) {
  record.stage = "cancel";
  record.operationId = makeLowerCaseUUID();
  record.outcome = "cancelled";
  record.executing = false;
}

NativeAmbientDeliveryRecord NativeAmbientDeliveryPlayer::newRecord(const BackendDelivery& delivery, std::string stage,
                                                                   std::optional<std::string> outcome) const {
  Record record;
  record.candidateId = delivery.candidateId;
  record.deliveryId = delivery.deliveryId;
  record.stage = std::move(stage);
  record.operationId = makeLowerCaseUUID();
  record.outcome = std::move(outcome);
  return record;
}

void NativeAmbientDeliveryPlayer::quietBegan() {
  cancelPlayback();
  attention_.reset();
  if (journal_.quietDrainPending) return;
  journal_.quietDrainPending = true;
  try {
    save();
  } catch (...) {
    journal_.quietDrainPending = false;
    throw;
  }
}

void NativeAmbientDeliveryPlayer::settleComment(const Comment& comment, const JSONValue& result) {
  const std::string status = result.isObject() ? result.text("status", "") : std::string();
  if (status != "completed" && status != "failed") return;
  // By operation id: the list may have changed while the result was awaited.
  std::erase_if(journal_.comments,
                [&](const Comment& held) { return held.operationId == comment.operationId; });
  save();
}

// --- The poll step ---

Task<void> NativeAmbientDeliveryPlayer::poll(bool canPlay) {
  if (polling_ || stopped_) co_return;
  PollingFlag polling(polling_);

  if (!canPlay) cancelPlayback();
  if (operations_.suppress()) quietBegan();

  // What the journal owes, in journal order, as it stands now: a report
  // may change the list under the loop.
  const std::vector<Record> owed = journal_.records;
  for (const Record& record : owed) {
    if (!record.outcome) continue;
    std::exception_ptr failure;
    try {
      co_await deliver(record, false);
    } catch (...) {
      failure = std::current_exception();
    }
    // A shown prompt that cannot be reported must not hold back the rest.
    if (failure && (*record.outcome != "displayed" || isCancellation(failure))) std::rethrow_exception(failure);
    if (failure) fail(failure);
  }

  const std::vector<Comment> pending = journal_.comments;
  for (const Comment& comment : pending) {
    auto ask = operations_.comment;
    auto asking = ask(comment.operationId, std::nullopt);
    const JSONValue result = co_await asking;
    settleComment(comment, result);
  }

  auto fetch = operations_.fetch;
  auto fetching = fetch();
  const std::vector<BackendDelivery> fetched = co_await fetching;
  std::vector<BackendDelivery> visible;
  for (const BackendDelivery& delivery : fetched) {
    if (!journal_.quietSkipped.contains(delivery.candidateId)) visible.push_back(delivery);
  }
  pollHadWork_ = !visible.empty();
  if (stopped_) co_return;
  for (const BackendDelivery& delivery : fetched) {
    if (delivery.generation != binding_.generation) throw BackendFailure("binding_mismatch");
  }

  if (operations_.suppress() || journal_.quietDrainPending) {
    co_await drainQuiet(visible, canPlay);
    co_return;
  }

  // A prompt that was shown but not answered gives way when the backend
  // now offers another candidate for attention.
  const std::size_t before = journal_.records.size();
  std::erase_if(journal_.records, [&](const Record& record) {
    if (record.stage != "attention" || record.displayed != true || record.outcome) return false;
    return std::any_of(visible.begin(), visible.end(), [&](const BackendDelivery& delivery) {
      return delivery.stage == "attention" && delivery.candidateId != record.candidateId;
    });
  });
  if (journal_.records.size() != before) save();

  attention_.reset();
  for (const BackendDelivery& delivery : visible) {
    if (delivery.stage != "attention") continue;
    const bool onlyShown = std::all_of(journal_.records.begin(), journal_.records.end(), [&](const Record& record) {
      return record.candidateId != delivery.candidateId ||
             (record.stage == "attention" && record.displayed == true &&
              (!record.outcome || *record.outcome == "displayed"));
    });
    if (onlyShown) {
      attention_ = delivery;
      break;
    }
  }

  if (!canPlay || playing()) co_return;
  const BackendDelivery* chosen = nullptr;
  for (const BackendDelivery& delivery : visible) {
    if (delivery.stage == "playback" && operations_.canPresent(delivery)) {
      chosen = &delivery;
      break;
    }
  }
  if (!chosen) co_return;
  const BackendDelivery delivery = *chosen;

  const auto playbackRecord = std::find_if(journal_.records.begin(), journal_.records.end(), [&](const Record& r) {
    return r.candidateId == delivery.candidateId && r.stage == "playback";
  });
  if (playbackRecord != journal_.records.end()) {
    // Still playing, or its report is owed: nothing new for this candidate.
    if (playbackRecord->executing || playbackRecord->outcome) co_return;
  } else {
    removeCandidate(delivery.candidateId);
    if (journal_.records.size() >= NativeAmbientDeliveryJournal::mostRecords) {
      throw BackendFailure("delivery_journal_full");
    }
    Record record = newRecord(delivery, "playback", std::nullopt);
    if (delivery.claimRequired) record.claimOperationId = makeLowerCaseUUID();
    record.started = false;
    journal_.records.push_back(std::move(record));
    save();
  }
  if (delivery.claimRequired) {
    Record* record = firstWithCandidate(delivery.candidateId);
    if (record && !record->claimOperationId) {
      record->claimOperationId = makeLowerCaseUUID();
      save();
    }
  }
  Record* record = firstWithCandidate(delivery.candidateId);
  if (!record) co_return;

  std::optional<BackendDeliveryClaim> claim;
  if (delivery.claimRequired) {
    // The claim is asked under its journaled id, so a claim repeated after
    // a crash is the same claim.
    auto claimCall = operations_.claim;
    auto claiming = claimCall(delivery.deliveryId, *record->claimOperationId);
    std::exception_ptr failure;
    try {
      claim = co_await claiming;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      const std::optional<std::string> code = backendCode(failure);
      if (!code || !among(claimRefusals, *code)) std::rethrow_exception(failure);
      removeCandidate(delivery.candidateId);
      save();
      co_return;
    }
    record = firstWithCandidate(delivery.candidateId);
    if (!record) co_return;
  }

  record->bondStage = delivery.bondStage.has_value();
  if (claim) {
    record->claimId = claim->claimId;
  } else {
    record->claimId.reset();
  }
  record->executing = true;
  if (operations_.suppress()) {
    if (journal_.quietSkipped.size() >= NativeAmbientDeliveryJournal::mostQuietSkipped) {
      throw BackendFailure("delivery_journal_full");
    }
    journal_.quietSkipped.insert(delivery.candidateId);
    record->stage = "cancel";
    record->operationId = makeLowerCaseUUID();
    record->executing = false;
    record->outcome = "cancelled";
    const Record cancelled = *record;
    save();
    co_await deliver(cancelled, false);
    co_return;
  }
  const bool cancelled = co_await isCancelled();
  if (stopped_ || cancelled) {
    record->executing = false;
    record->outcome = "cancelled";
    const Record ended = *record;
    save();
    co_await deliver(ended, true);
    co_return;
  }
  save();
  startPlayback(delivery, claim);
}

Task<void> NativeAmbientDeliveryPlayer::drainQuiet(const std::vector<BackendDelivery>& visible, bool canPlay) {
  cancelPlayback();
  attention_.reset();
  for (const BackendDelivery& delivery : visible) {
    if (journal_.quietSkipped.size() >= NativeAmbientDeliveryJournal::mostQuietSkipped) {
      throw BackendFailure("delivery_journal_full");
    }
    journal_.quietSkipped.insert(delivery.candidateId);
    std::erase_if(journal_.records, [&](const Record& record) {
      return record.candidateId == delivery.candidateId && record.stage != "cancel";
    });
    if (const Record* owed = firstWithCandidate(delivery.candidateId)) {
      const Record again = *owed;
      co_await deliver(again, false);
      continue;
    }
    if (journal_.records.size() >= NativeAmbientDeliveryJournal::mostRecords) {
      throw BackendFailure("delivery_journal_full");
    }
    Record record = newRecord(delivery, "cancel", "cancelled");
    record.bondStage = delivery.bondStage.has_value();
    journal_.records.push_back(record);
    save();
    co_await deliver(record, false);
  }
  // Quiet is over only once a step outside it, with the user free, finds
  // nothing new that arrived meanwhile.
  if (visible.empty() && !operations_.suppress() && canPlay) {
    journal_.quietDrainPending = false;
    save();
  }
}

// --- Reports ---

Task<void> NativeAmbientDeliveryPlayer::deliver(Record record, bool whileStopped) {
  if (stopped_ && !whileStopped) co_return;
  if (!record.outcome) co_return;
  if (!withOperation(record.operationId)) co_return;
  // One report per operation id at a time.
  if (!acknowledging_.insert(record.operationId).second) co_return;

  std::string state;
  std::exception_ptr failure;
  try {
    if (record.stage == "cancel") {
      auto cancel = operations_.cancel;
      auto cancelling = cancel(record.candidateId, record.operationId);
      co_await cancelling;
      state = "cancelled";
    } else if (record.claimId && *record.outcome != "played" && record.started == false) {
      // Never started: the claim goes back instead of an outcome.
      auto release = operations_.release;
      auto releasing = release(record.deliveryId, *record.claimId, record.operationId);
      co_await releasing;
      state = "cancelled";
    } else {
      auto acknowledge = operations_.acknowledge;
      auto acknowledging =
          acknowledge(record.deliveryId, record.stage, *record.outcome, record.operationId, record.claimId);
      state = co_await acknowledging;
    }
  } catch (...) {
    failure = std::current_exception();
  }

  if (!failure) {
    if (record.stage == "cancel" && record.bondStage != true) journal_.quietSkipped.erase(record.candidateId);
    const auto held = std::find_if(journal_.records.begin(), journal_.records.end(), [&](const Record& r) {
      return r.candidateId == record.candidateId && r.operationId == record.operationId;
    });
    if (held != journal_.records.end()) {
      const std::string& outcome = *record.outcome;
      if (record.stage == "attention" &&
          ((state == "queued" && outcome == "approved") || (state == "awaiting_attention" && outcome == "displayed"))) {
        held->outcome.reset();
      } else if (record.stage == "playback" && outcome == "played" && held->dismissAfterPlayback == true) {
        Record suggestions;
        suggestions.candidateId = held->candidateId;
        suggestions.deliveryId = held->deliveryId;
        suggestions.stage = "suggestions";
        suggestions.operationId = makeLowerCaseUUID();
        suggestions.outcome = "dismissed";
        *held = std::move(suggestions);
      } else {
        journal_.records.erase(held);
      }
    }
    try {
      save();
    } catch (...) {
      acknowledging_.erase(record.operationId);
      throw;
    }
    acknowledging_.erase(record.operationId);
    co_return;
  }

  const std::optional<std::string> code = backendCode(failure);
  if (!code || !among(reportRefusals, *code)) {
    acknowledging_.erase(record.operationId);
    std::rethrow_exception(failure);
  }
  if (*code == "claim_lost" && record.stage == "playback" && *record.outcome == "cancelled" &&
      record.started != false && record.bondStage != true) {
    // The claim lapsed under a playback that began: the candidate is
    // withdrawn instead, under a new operation.
    Record* held = withOperation(record.operationId);
    std::optional<Record> changed;
    if (held) {
      markForCancellation(*held);
      changed = *held;
    }
    try {
      save();
    } catch (...) {
      acknowledging_.erase(record.operationId);
      throw;
    }
    std::exception_ptr retried;
    if (changed) {
      try {
        co_await deliver(*changed, whileStopped);
      } catch (...) {
        retried = std::current_exception();
      }
    }
    acknowledging_.erase(record.operationId);
    if (retried) std::rethrow_exception(retried);
    co_return;
  }
  std::erase_if(journal_.records, [&](const Record& r) { return r.operationId == record.operationId; });
  try {
    save();
  } catch (...) {
    acknowledging_.erase(record.operationId);
    throw;
  }
  acknowledging_.erase(record.operationId);
}

// --- Playback ---

void NativeAmbientDeliveryPlayer::startPlayback(const BackendDelivery& delivery,
                                                std::optional<BackendDeliveryClaim> claim) {
  auto playback = std::make_shared<Playback>();
  playback->delivery = delivery;
  playback->claim = std::move(claim);
  playback_ = playback;
  // The task's first step is posted, so its handle is in place before it
  // runs.
  playback->task = spawn(executor_, runPlayback(weak_from_this(), playback));
}

bool NativeAmbientDeliveryPlayer::passStartGate(const Playback& playback) {
  if (stopped_ || operations_.suppress() || playback.task.isCancelled()) return false;
  Record* record = firstWithCandidate(playback.delivery.candidateId);
  if (!record) return false;
  record->started = true;
  try {
    save();
  } catch (...) {
    record->started = false;
    fail(std::current_exception());
    return false;
  }
  return true;
}

void NativeAmbientDeliveryPlayer::finishPlayback(const std::shared_ptr<Playback>& playback) {
  if (playback_ == playback) playback_.reset();
  if (playback->leaseWatch) playback->leaseWatch.cancel();
}

Task<void> NativeAmbientDeliveryPlayer::runPlayback(std::weak_ptr<NativeAmbientDeliveryPlayer> weak,
                                                    std::shared_ptr<Playback> playback) {
  std::function<Task<std::string>(BackendDelivery, std::function<bool()>)> play;
  {
    auto self = weak.lock();
    if (!self) co_return;
    if (playback->claim) playback->leaseWatch = spawn(self->executor_, watchLease(weak, playback));
    play = self->operations_.play;
  }
  std::weak_ptr<Playback> weakPlayback = playback;
  std::function<bool()> gate = [weak, weakPlayback] {
    auto self = weak.lock();
    auto running = weakPlayback.lock();
    return self && running && self->passStartGate(*running);
  };

  std::string result;
  std::exception_ptr playFailure;
  try {
    auto playing = play(playback->delivery, std::move(gate));
    result = co_await playing;
  } catch (const CancellationError&) {
    // A cut playback ends as the application would have answered it.
    result = "cancelled";
  } catch (...) {
    playFailure = std::current_exception();
    result = "cancelled";
  }

  auto self = weak.lock();
  if (!self) {
    if (playback->leaseWatch) playback->leaseWatch.cancel();
    co_return;
  }
  if (playFailure) self->fail(playFailure);
  if (self->stopped_) {
    // stop() has settled the journal already.
    self->finishPlayback(playback);
    co_return;
  }
  const std::string candidateId = playback->delivery.candidateId;
  auto findRecord = [&self, &candidateId]() -> Record* {
    for (Record& record : self->journal_.records) {
      if (record.candidateId == candidateId && record.stage == "playback") return &record;
    }
    return nullptr;
  };
  Record* record = findRecord();
  if (!record) {
    self->finishPlayback(playback);
    co_return;
  }
  record->executing = false;

  if (result == "deferred" && record->started != true) {
    // Not played now: the delivery goes back so it can be offered again.
    if (record->claimId) {
      auto release = self->operations_.release;
      auto releasing = release(record->deliveryId, *record->claimId, makeLowerCaseUUID());
      std::exception_ptr failure;
      self.reset();
      try {
        co_await releasing;
      } catch (...) {
        failure = std::current_exception();
      }
      self = weak.lock();
      if (!self) co_return;
      if (failure) {
        if (!isCancellation(failure)) self->fail(failure);
      } else {
        std::erase_if(self->journal_.records,
                      [&](const Record& r) { return r.candidateId == candidateId && r.stage == "playback"; });
        try {
          self->save();
        } catch (...) {
          self->fail(std::current_exception());
        }
      }
    } else {
      std::erase_if(self->journal_.records,
                    [&](const Record& r) { return r.candidateId == candidateId && r.stage == "playback"; });
      try {
        self->save();
      } catch (...) {
        self->fail(std::current_exception());
      }
    }
    self->finishPlayback(playback);
    co_return;
  }

  if (result == "played" || record->dismissAfterPlayback == true) {
    record->outcome = "played";
  } else if (record->started == true) {
    record->outcome = "cancelled";
  } else if (result == "rejected" || result == "cancelled") {
    record->outcome = result;
  } else {
    record->outcome = "cancelled";
  }
  try {
    self->save();
  } catch (...) {
    record->outcome.reset();
    record->executing = true;
    self->fail(std::current_exception());
  }
  // The next poll step reports the outcome.
  self->finishPlayback(playback);
}

Task<void> NativeAmbientDeliveryPlayer::watchLease(std::weak_ptr<NativeAmbientDeliveryPlayer> weak,
                                                   std::shared_ptr<Playback> playback) {
  double seconds = 0;
  {
    auto self = weak.lock();
    if (!self || !playback->claim) co_return;
    const double now = secondsFromDuration(self->executor_.clock().wallNow().time_since_epoch());
    // The lease is never renewed: the playback ends a second before it does.
    seconds = std::max(0.0, static_cast<double>(playback->claim->leaseUntil) / 1000.0 - now - 1.0);
  }
  co_await sleep(durationFromSeconds(seconds));
  auto self = weak.lock();
  if (!self) co_return;
  if (playback->task) playback->task.cancel();
}

}  // namespace kw
