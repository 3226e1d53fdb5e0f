#pragma once

// The ambient-delivery player's world in a test: a manual executor in
// virtual time, a temporary journal folder, and the closures it is made
// with, scripted. Every call is logged; each closure can be failed or held
// for its next calls, and the playback is held until the test ends it.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/failure/BackendFailure.h"
#include "features/deliveries/NativeAmbientDeliveryPlayer.h"
#include "support/async/ManualExecutor.h"
#include "support/async/NativeAsyncResult.h"
#include "support/async/Spawn.h"
#include "support/json/JSON.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {

inline BackendDelivery playbackDelivery(const std::string& candidate, bool claimRequired = true) {
  BackendDelivery delivery;
  delivery.candidateId = candidate;
  delivery.deliveryId = "del-" + candidate;
  delivery.generation = "gen-1";
  delivery.kind = "proactive";
  delivery.mode = "check_in";
  delivery.stage = "playback";
  delivery.claimRequired = claimRequired;
  delivery.text = "Still at it?";
  return delivery;
}

inline BackendDelivery attentionDelivery(const std::string& candidate) {
  BackendDelivery delivery = playbackDelivery(candidate, false);
  delivery.stage = "attention";
  delivery.text.reset();
  return delivery;
}

inline BackendDelivery withBondStage(BackendDelivery delivery) {
  delivery.bondStage = BackendBondStage{41, 42, "familiar"};
  return delivery;
}

// The code of the BackendFailure a finished task ended with; "" when it
// succeeded, "(other)" for any other error.
template <class T>
std::string failureOf(const TaskHandle<T>& handle) {
  if (!handle.isDone()) return "(running)";
  try {
    handle.get();
  } catch (const BackendFailure& failure) {
    return failure.code();
  } catch (...) {
    return "(other)";
  }
  return "";
}

// The same for a plain call.
template <class F>
std::string thrownBy(F&& action) {
  try {
    action();
  } catch (const BackendFailure& failure) {
    return failure.code();
  } catch (...) {
    return "(other)";
  }
  return "";
}

class AmbientScript {
 public:
  using Player = NativeAmbientDeliveryPlayer;
  using Record = NativeAmbientDeliveryRecord;

  struct Call {
    std::string what;         // "ack del-a playback played", "claim del-a", "cancel a", ...
    std::string operationId;  // of the call; "" for fetch and play
    std::optional<std::string> claimId;
  };

  ManualExecutor executor;
  TemporaryFolder folder;
  BackendBinding binding = BackendBinding::make("https://backend.example", "srv", "acct", "dev", "gen-1");
  std::filesystem::path directory = folder.path() / "ambient";

  std::vector<BackendDelivery> offered;
  bool quiet = false;
  bool presentable = true;
  std::int64_t leaseMillis = 60'000;
  std::deque<std::string> ackStates;  // answered in turn; "accepted" once empty
  std::deque<JSONValue> commentResults;

  std::vector<Call> calls;
  std::vector<std::string> failures;  // codes handed to onFailure
  std::function<bool()> gate;         // the start gate of the last playback
  std::shared_ptr<NativeAsyncResult<std::string>> playback;

  // The next call of `name` ("fetch", "ack", "claim", "release", "cancel",
  // "comment") fails with the backend failure `code`.
  void failNext(const std::string& name, const std::string& code) {
    failing_[name].push_back(std::make_exception_ptr(BackendFailure(code)));
  }
  // The next call of `name` waits until the returned box is finished.
  std::shared_ptr<NativeAsyncResult<bool>> holdNext(const std::string& name) {
    auto box = std::make_shared<NativeAsyncResult<bool>>();
    holding_[name].push_back(box);
    return box;
  }

  NativeAmbientDelivery::Operations operations() {
    NativeAmbientDelivery::Operations made;
    made.fetch = [this] { return fetchCall(); };
    made.acknowledge = [this](std::string id, std::string stage, std::string outcome, std::string operationId,
                              std::optional<std::string> claimId) {
      return ackCall(std::move(id), std::move(stage), std::move(outcome), std::move(operationId), std::move(claimId));
    };
    made.claim = [this](std::string id, std::string operationId) { return claimCall(std::move(id), operationId); };
    made.release = [this](std::string id, std::string claimId, std::string operationId) {
      return plainCall("release", "release " + id, std::move(operationId), std::move(claimId));
    };
    made.cancel = [this](std::string candidate, std::string operationId) {
      return plainCall("cancel", "cancel " + candidate, std::move(operationId), std::nullopt);
    };
    made.play = [this](BackendDelivery delivery, std::function<bool()> started) {
      return playCall(std::move(delivery), std::move(started));
    };
    made.comment = [this](std::string operationId, std::optional<std::string> batch) {
      return commentCall(std::move(operationId), std::move(batch));
    };
    made.suppress = [this] { return quiet; };
    made.canPresent = [this](const BackendDelivery&) { return presentable; };
    return made;
  }

  std::shared_ptr<Player> make(FileCalls& files = FileCalls::system()) {
    auto player = std::make_shared<Player>(executor, binding, directory, operations(), files);
    player->onFailure = [this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const BackendFailure& failure) {
        failures.push_back(failure.code());
      } catch (const std::exception& other) {
        failures.push_back(other.what());
      }
    };
    return player;
  }

  // Runs a task until nothing more can happen without the test.
  template <class T>
  TaskHandle<T> start(Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    return handle;
  }
  // A poll step run to its end; its failure code, "" when it succeeded.
  std::string poll(Player& player, bool canPlay = true) {
    auto handle = start(player.poll(canPlay));
    EXPECT_TRUE(handle.isDone()) << "the poll step is still waiting";
    return failureOf(handle);
  }
  void endPlayback(const std::string& result) {
    ASSERT_TRUE(playback) << "nothing plays";
    playback->finish(result);
    executor.runUntilIdle();
  }

  std::vector<std::string> what() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.what);
    return out;
  }
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const Call& call : calls) {
      if (call.what.rfind("fetch", 0) != 0 && call.what.rfind("play", 0) != 0) out.push_back(call.what);
    }
    return out;
  }
  JSONValue journalFile() const {
    return parseJSON(readFile(directory / NativeAmbientDeliveryJournal::fileName));
  }
  void writeJournal(const JSONValue& document) {
    std::filesystem::create_directories(directory);
    writeFile(directory / NativeAmbientDeliveryJournal::fileName, writeJSON(document));
  }
  JSONValue journalWith(JSONValue::Array records, JSONValue::Array comments = {}) const {
    return JSONValue::object({{"binding", binding.json()},
                              {"records", JSONValue(std::move(records))},
                              {"comments", JSONValue(std::move(comments))}});
  }

 private:
  // Waits when the call is held, then throws its scripted failure, if any.
  Task<void> scripted(std::string name) {
    auto held = holding_.find(name);
    if (held != holding_.end() && !held->second.empty()) {
      auto box = held->second.front();
      held->second.pop_front();
      auto waiting = box->wait();
      co_await waiting;
    }
    auto failing = failing_.find(name);
    if (failing != failing_.end() && !failing->second.empty()) {
      std::exception_ptr error = failing->second.front();
      failing->second.pop_front();
      std::rethrow_exception(error);
    }
  }

  Task<std::vector<BackendDelivery>> fetchCall() {
    calls.push_back({"fetch", "", std::nullopt});
    co_await scripted("fetch");
    co_return offered;
  }
  Task<std::string> ackCall(std::string id, std::string stage, std::string outcome, std::string operationId,
                            std::optional<std::string> claimId) {
    calls.push_back({"ack " + id + " " + stage + " " + outcome, operationId, claimId});
    co_await scripted("ack");
    if (ackStates.empty()) co_return "accepted";
    std::string state = ackStates.front();
    ackStates.pop_front();
    co_return state;
  }
  Task<BackendDeliveryClaim> claimCall(std::string id, std::string operationId) {
    calls.push_back({"claim " + id, operationId, std::nullopt});
    co_await scripted("claim");
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        executor.clock().wallNow().time_since_epoch());
    co_return BackendDeliveryClaim{"claim-" + operationId.substr(0, 8), now.count() + leaseMillis};
  }
  Task<void> plainCall(std::string name, std::string what, std::string operationId,
                       std::optional<std::string> claimId) {
    calls.push_back({std::move(what), std::move(operationId), std::move(claimId)});
    co_await scripted(name);
  }
  Task<std::string> playCall(BackendDelivery delivery, std::function<bool()> started) {
    calls.push_back({"play " + delivery.candidateId, "", std::nullopt});
    gate = std::move(started);
    auto box = std::make_shared<NativeAsyncResult<std::string>>();
    playback = box;
    // As the application answers: a cut playback is "cancelled".
    auto waiting = box->wait([] { return NativeAsyncResult<std::string>::Outcome(std::string("cancelled")); });
    co_return co_await waiting;
  }
  Task<JSONValue> commentCall(std::string operationId, std::optional<std::string> batch) {
    calls.push_back({"comment " + batch.value_or("-"), operationId, std::nullopt});
    co_await scripted("comment");
    if (commentResults.empty()) co_return JSONValue::object({{"status", "completed"}});
    JSONValue result = commentResults.front();
    commentResults.pop_front();
    co_return result;
  }

  std::map<std::string, std::deque<std::exception_ptr>> failing_;
  std::map<std::string, std::deque<std::shared_ptr<NativeAsyncResult<bool>>>> holding_;
};

}  // namespace kw::testing
