#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/session/BackendDelivery.h"
#include "backend/transport/BackendBinding.h"
#include "features/deliveries/NativeAmbientDeliveryJournal.h"
#include "store/NativeStoreSeams.h"
#include "support/async/Executor.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/files/FileCalls.h"
#include "support/json/JSONValue.h"

namespace kw {

// The store's player of ambient deliveries: the proactive messages,
// attention prompts and relationship moments the backend queues for this
// device. A poll step settles what the journal still owes the backend,
// fetches the deliveries on offer, cancels them while the user is in quiet
// mode, picks the one whose attention prompt the character shows and, when
// the user is free, claims one playback delivery and plays it. Every report
// is journaled with its operation id before it is sent, so a crash repeats
// it under the same id and never doubles it.
//
// Everything runs on `executor` (the main executor): the poll step, the
// reports, the playback task and the lease watch. Plain flags guard against
// overlap instead of locks: one poll step, one playback and one report per
// operation id at a time. Made with std::make_shared: its tasks hold it
// weakly and end silently once it is gone.
class NativeAmbientDeliveryPlayer final : public NativeAmbientDelivery,
                                          public std::enable_shared_from_this<NativeAmbientDeliveryPlayer> {
 public:
  using Record = NativeAmbientDeliveryRecord;
  using Comment = NativeAmbientDeliveryComment;

  // Loads (and repairs after a crash in a playback) the journal
  // "ambient-delivery.json" in `directory` and writes it back; throws what
  // loading or writing throws, and then no player exists.
  NativeAmbientDeliveryPlayer(Executor& executor, BackendBinding binding, const std::filesystem::path& directory,
                              Operations operations, FileCalls& calls = FileCalls::system());
  ~NativeAmbientDeliveryPlayer() override;

  // One poll step; returns at once while another runs or after stop().
  Task<void> poll(bool canPlay) override;
  // Quiet mode began: what plays stops, the attention prompt goes, and the
  // deliveries arriving meanwhile are drained by the following steps.
  void quietBegan() override;
  // Reports one journal record and settles the journal.
  Task<void> deliver(Record record, bool whileStopped);

  // The user's and the application's actions.
  void markAttentionDisplayed() override;
  Task<void> approve(std::string candidateId) override;
  void cancelCandidate(const std::string& candidateId) override;
  void settleSuggestions(const std::optional<BackendDelivery>& delivery, const std::string& outcome);
  void interruptForUserChat() override;
  Task<JSONValue> requestComment(std::string batchId) override;
  void stop() override;

  bool playing() const override;
  void cancelPlayback() override;
  bool pollHadWork() const override { return pollHadWork_; }
  std::optional<std::string> attention() const override;
  const std::optional<BackendDelivery>& attentionDelivery() const { return attention_; }

  // Removes a comment whose operation has ended ("completed" or "failed")
  // and writes the journal; any other result leaves it to be asked again.
  void settleComment(const Comment& comment, const JSONValue& result);
  // Writes the journal as it stands in memory.
  void save();

  const std::vector<Record>& records() const { return journal_.records; }
  const std::vector<Comment>& comments() const { return journal_.comments; }
  const std::set<std::string>& quietSkipped() const { return journal_.quietSkipped; }
  bool quietDrainPending() const { return journal_.quietDrainPending; }
  bool isPolling() const { return polling_; }
  bool isStopped() const { return stopped_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  struct Playback;

  Task<void> drainQuiet(const std::vector<BackendDelivery>& visible, bool canPlay);
  void startPlayback(const BackendDelivery& delivery, std::optional<BackendDeliveryClaim> claim);
  static Task<void> runPlayback(std::weak_ptr<NativeAmbientDeliveryPlayer> weak, std::shared_ptr<Playback> playback);
  static Task<void> watchLease(std::weak_ptr<NativeAmbientDeliveryPlayer> weak, std::shared_ptr<Playback> playback);
  static Task<void> reportWeakly(std::weak_ptr<NativeAmbientDeliveryPlayer> weak, Record record);
  static Task<void> reportHolding(std::shared_ptr<NativeAmbientDeliveryPlayer> player, Record record);
  bool passStartGate(const Playback& playback);
  void finishPlayback(const std::shared_ptr<Playback>& playback);
  void fail(std::exception_ptr error) const;

  Record* firstWithCandidate(const std::string& candidateId);
  Record* withOperation(const std::string& operationId);
  void removeCandidate(const std::string& candidateId);
  void markForCancellation(Record& record);
  Record newRecord(const BackendDelivery& delivery, std::string stage, std::optional<std::string> outcome) const;

  Executor& executor_;
  FileCalls& calls_;
  bool pollHadWork_ = false;
  BackendBinding binding_;
  std::filesystem::path file_;
  Operations operations_;
  NativeAmbientDeliveryJournal journal_;
  std::shared_ptr<Playback> playback_;
  std::set<std::string> acknowledging_;
  bool polling_ = false;
  bool stopped_ = false;
  std::optional<BackendDelivery> attention_;
};

}  // namespace kw
