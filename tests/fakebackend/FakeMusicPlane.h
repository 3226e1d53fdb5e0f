#pragma once

#include <optional>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace kw::fake {

struct FakeRequest;

// The account's music state: the permission the user gave and the track
// reported as listened to now. Both music routes answer the whole view
// ("generation", "enabled", "listening"). A body of another shape or
// another generation is refused with 400 "invalid_request"; turning the
// permission off forgets the track. Scripted answers of a route still come
// first. Not thread-safe: the fake backend calls it under its own lock.
class FakeMusicPlane {
 public:
  // The answer of a music route, having applied its effect; none for a
  // route this does not serve.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const FakeAccount& account);

  bool enabled = false;
  JSONValue listening;  // null while nothing is reported

 private:
  FakeAnswer view() const;
};

}  // namespace kw::fake
