#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The account's activity state, answering when no scripted answer is
// queued: journaled jobs (recaps walk queued, running, completed, one step
// per receipt read; batch jobs are accepted at once), capture batches and
// their receipts, the capture permission, agent waits, the calendar
// snapshot and the model configuration. Every write is idempotent by its
// operation id where the backend's is. Not thread-safe: the fake backend
// calls it under its own lock.
class FakeActivityPlane {
 public:
  struct Job {
    std::string route;  // the route it was posted to
    JSONValue body;
    int reads = 0;  // receipt reads so far
  };
  struct Batch {
    std::string body;  // as received
    std::string batchId;
    std::vector<std::string> factIds;
  };

  // The answer of an activity route, having applied its effect; none for
  // any other route. `generation` is the account's.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const std::string& generation);

  std::map<std::string, Job> jobs;       // by operation id
  std::map<std::string, Batch> batches;  // by operation id
  std::int64_t batchPosts = 0;           // batch posts, repeats included
  // Analyses every new batch into a periodic screen card at once
  // (FakeUploadAnalysis.h); its batch ids are then "batch_upload_<n>".
  bool analyseUploads = false;
  std::vector<std::string> analysedBatches;  // batch ids, in upload order
  // Holds the answer of every job or batch post after its effect, until
  // the test lets it go (FakeBackend::release).
  bool holdWriteAnswers = false;

  std::int64_t captureRevision = 0;
  bool captureEnabled = false;
  bool externalAgentEnabled = false;

  std::vector<JSONValue> waits;             // bodies received
  std::optional<JSONValue> calendarEvents;  // the last snapshot

  std::int64_t modelRevision = 0;
  JSONValue modelConfiguration;              // {"provider", "model", "baseURL", "modelRouting"}
  std::map<std::string, bool> providerKeys;  // which providers hold a key
  std::vector<std::string> modelBodies;      // every change as received
  // The revision each applied change produced, by operation id: a change
  // sent again under its id is not applied twice, and a read that names an
  // id the fake never applied is answered 404.
  std::map<std::string, std::int64_t> modelOperations;
  // Called with each model change as it arrives, before it is applied (on
  // the server's thread, under its lock).
  std::function<void(const JSONValue& body)> onModelChange;
  // Called with each capture permission change as it arrives, before it is
  // applied (on the server's thread, under its lock).
  std::function<void(const JSONValue& body)> onCaptureChange;

  // The view the model routes answer with.
  JSONValue modelView(const std::string& generation) const;
  FakeActivityPlane();

 private:
  FakeAnswer job(const FakeRequest& request, const JSONValue& body, const std::string& generation);
  FakeAnswer jobReceipt(const std::string& operationId, const std::string& generation);
  FakeAnswer batch(const FakeRequest& request, const JSONValue& body, const std::string& generation);
  FakeAnswer capture(const FakeRequest& request, const JSONValue& body, const std::string& generation);
  FakeAnswer model(const FakeRequest& request, const JSONValue& body, const std::string& generation);
};

// The value of one query item, undecoded; none when absent.
std::optional<std::string> queryItem(const std::string& query, const std::string& name);

}  // namespace kw::fake
