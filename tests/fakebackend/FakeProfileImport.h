#pragma once

#include <map>
#include <optional>
#include <string>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The profile ZIP import of the account: an upload names its import by the
// SHA-256 of the body as it arrived, is opened as a ZIP and succeeds when it
// holds "records.jsonl" and "manifest.json" (its record count the lines of
// the records); any other body fails. A failed import retried is uploaded
// again; a cancel cancels what has not succeeded. Not thread-safe: the fake
// backend calls it under its own lock.
class FakeProfileImport {
 public:
  struct Import {
    std::string state;  // uploaded, failed, succeeded, cancelled
    std::optional<std::int64_t> recordCount;
    bool replaceProfile = false;
    std::size_t bodyBytes = 0;
  };

  // The answer of a "v1/profile/import" route, having applied its effect;
  // none for any other route. An import that succeeds makes the account's
  // profile active, serving the account's generation.
  std::optional<FakeAnswer> answer(const FakeRequest& request, FakeAccount& account);

  // What a request to one of these routes must look like; empty when it is
  // not one of them. Each entry is one broken rule.
  static std::optional<std::vector<std::string>> violations(const FakeRequest& request);

  std::map<std::string, Import> imports;  // by import id

 private:
  JSONValue receipt(const std::string& importId, const FakeAccount& account) const;
};

}  // namespace kw::fake
