#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The session routes of webhooks, model-sharing consent, the onboarding
// questions and the profile export, with state: writes that name a revision
// must name the current one and move it on by one; webhook tasks run
// through start and result; an export is prepared over a few status reads
// and then served as rows of a package written from `exportPackage`. Not
// thread-safe: the fake backend calls it under its own lock.
class FakeSessionRoutes {
 public:
  std::optional<FakeAnswer> answer(const FakeRequest& request, const FakeAccount& account);

  // Webhook policy and tasks.
  std::int64_t webhookRevision = 0;
  JSONValue webhookPolicy;              // null: none yet
  std::vector<JSONValue> webhookTasks;  // task objects, generation filled in on the way out
  // The deadline a started attempt gets (milliseconds since 1970); none:
  // one long past, which a sender gives up on without sending.
  std::optional<std::int64_t> webhookDeadline;

  // Model-sharing consent.
  std::int64_t consentRevision = 0;
  bool consentEnabled = false;

  // The two questions.
  std::string occupationStatus = "unanswered";
  JSONValue::Array occupationCategories;
  std::string addressStatus = "unanswered";
  std::string addressValue;

  // Profile export: how many status reads an export stays "preparing", and
  // the records of the package it serves (besides its coverage record).
  int preparingReads = 1;
  std::string exportFingerprint = std::string(64, 'b');
  std::vector<std::pair<std::string, std::string>> exportRecords;  // kind and content, ids made up
  struct Export {
    int reads = 0;
    std::vector<std::string> lines;
    JSONValue manifest;
  };
  std::map<std::string, Export> exports;

 private:
  std::optional<FakeAnswer> webhook(const FakeRequest& request, const JSONValue& body,
                                    const std::map<std::string, std::string>& query, const FakeAccount& account);
  std::optional<FakeAnswer> profileExport(const FakeRequest& request, const JSONValue& body,
                                          const std::map<std::string, std::string>& query);
  JSONValue exportStatus(const std::string& exportId);
};

}  // namespace kw::fake
