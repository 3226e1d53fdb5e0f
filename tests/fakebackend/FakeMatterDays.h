#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The pages of "v1/activity/matters/days", newest first. The first page
// answers a read without a cursor; each page's "nextCursor" is a cursor this
// hands out for the page after it (null on the last), and a read with that
// cursor answers that page, so a client can walk back through the days as
// far as the scenario goes. A cursor it never handed out is refused as the
// backend refuses a bad query. Days written as templates ("{{day-3}}") are
// expanded when the page is served, so the pages stay relative to today.
// Not thread-safe: the fake backend calls it under its own lock.
//
// In a scenario file, "matterDays": [page, ...], each page a matter days
// answer without "generation" and "nextCursor": {"revision", "timeZone",
// "days"}. Without it the route is left to the domain documents.
class FakeMatterDays {
 public:
  // Throws std::invalid_argument for a section that is not a list of
  // objects.
  void load(const JSONValue& pages);
  bool loaded() const noexcept { return !pages_.empty(); }

  // The cursor that answers page `index` (1 or more).
  static std::string cursorOf(std::size_t index);

  // The answer of a matter days read; none for any other request or when
  // no pages are loaded.
  std::optional<FakeAnswer> answer(const FakeRequest& request) const;

 private:
  std::vector<JSONValue> pages_;
};

}  // namespace kw::fake
