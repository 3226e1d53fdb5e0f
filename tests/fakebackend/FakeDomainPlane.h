#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The account's domain documents, with state: the settings and character
// documents (patched under their revision), the memory items, the history
// entries, the activity corrections with their receipts, and artifacts
// served in parts. The other domain reads answer the scenario's document
// of their route, made to fit the request where the client checks an echo
// (a range, a logical day, a period). Scripted answers of a route still
// come first; without a "domain" section in the scenario this answers
// nothing. Not thread-safe: the fake backend calls it under its own lock.
//
// In a scenario file, "domain": {"settings", "character" (documents without
// "generation"), "history": [entry, ...], "documents": {route: document},
// "artifacts": [{"artifactId", "attachmentId", "mimeType", "bytes" (a size:
// made-up bytes) or "base64" (the content)}]}; the
// review's document is {"day": document, "week": document}.
class FakeDomainPlane {
 public:
  struct Artifact {
    std::string attachmentId;
    std::string mimeType;
    std::string bytes;
  };

  void load(const JSONValue& domain);
  bool loaded() const noexcept { return loaded_; }

  // The answer of a domain route, having applied its effect; none for a
  // route this does not serve.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const FakeAccount& account);

  // An artifact's bytes made from its size: byte i is (i * 31 + 7) mod 256.
  static std::string artifactBytes(std::uint64_t size);

  JSONValue settings;
  JSONValue character;
  std::map<std::string, JSONValue> history;  // by id
  std::map<std::string, JSONValue> documents;
  std::map<std::string, Artifact> artifacts;      // by id
  std::map<std::string, std::string> undoTokens;  // memory: token to item
  std::map<std::string, JSONValue> corrections;   // receipts by operation id
  std::int64_t ledgerRevision = 1;

 private:
  std::optional<FakeAnswer> write(const FakeRequest& request, const JSONValue& body);
  std::optional<FakeAnswer> read(const FakeRequest& request);
  FakeAnswer patch(JSONValue& document, const JSONValue& body, bool characterDocument);
  FakeAnswer historyOperation(const JSONValue& body);
  FakeAnswer correction(const JSONValue& body);
  FakeAnswer artifact(const std::map<std::string, std::string>& query) const;
  bool loaded_ = false;
  std::int64_t counter_ = 0;
};

}  // namespace kw::fake
