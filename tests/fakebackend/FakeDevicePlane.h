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

// The device-side routes of an account: touch requests, the page reads
// queued for the device with the outcomes handed back, and the device's
// presence. A body of another shape or another generation is refused with
// 400 "invalid_request". Scripted answers of a route still come first. Not
// thread-safe: the fake backend calls it under its own lock.
class FakeDevicePlane {
 public:
  // The answer of a device route, having applied its effect; none for a
  // route this does not serve.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const FakeAccount& account);

  // The status of every touch receipt.
  std::string touchStatus = "enqueued";
  // Touch answers are held until the test lets one go (FakeBackend::release).
  bool holdTouch = false;
  // The bodies of the touches taken, in order.
  std::vector<JSONValue> touches;

  // The queued read tasks, as the backend sends them (their "generation"
  // included). A saved outcome takes its task off the queue.
  JSONValue::Array reads;
  // The outcomes handed back, by task id. The same outcome handed back
  // twice is saved once.
  std::map<std::string, JSONValue> outcomes;

  // The presence view without its generation. An update must expect its
  // revision ("revision_conflict", 409, otherwise) and moves it on by one.
  JSONValue presence = JSONValue::object({{"revision", 0},
                                          {"surfaceRole", "pet"},
                                          {"visible", false},
                                          {"available", false},
                                          {"userPresence", "away"},
                                          {"idleThresholdSec", 300}});
  // The bodies of the presence updates taken, in order.
  std::vector<JSONValue> presenceUpdates;

 private:
  std::optional<FakeAnswer> touch(const FakeRequest& request, const FakeAccount& account);
  std::optional<FakeAnswer> readResult(const JSONValue& body);
  std::optional<FakeAnswer> updatePresence(const JSONValue& body);
};

}  // namespace kw::fake
