#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"
#include "tests/fakebackend/FakeScenario.h"

namespace httplib {
class Server;
}

namespace kw::fake {

struct FakeRequest;

// The fake backend's chat timeline: messages and tool events in the wire
// shape of "v1/chat/timeline", oldest first, each in a chat session. A
// scenario seeds it from a compact description (below), so that its days
// are always the last few days before the fake starts; finished chat jobs
// and the control route append to it. Pages go from the newest item back,
// by an opaque cursor. Safe from any thread.
//
// The description, the scenario's "chatTimeline" object:
//   "count"      items in all (messages and tool events)
//   "days"       the days they spread over, today the last of them
//   "hours"      [first, last]: the hours of an earlier day that carry items;
//                today's items run up to a minute before the fake starts
//   "bursts"     conversations a day, each a run of items a minute or two
//                apart, with hours between them
//   "sessions"   [{"id", "from"}]: the chat session that starts at item
//                index "from" (the first must start at 0)
//   "lines"      messages {"role", "content", "presenceIntent"} taken in
//                turn, over and over; an "assistant" line without
//                "presenceIntent" takes the next of "intents" (null: none)
//   "intents"    presence intents handed out in turn
//   "toolEvents" [{"at", then the tool event's wire members}]: the item
//                at index "at" is that tool event instead of a line
class FakeChatTimeline {
 public:
  using Clock = std::function<std::int64_t()>;

  // The clock in milliseconds since 1970 that appended items are stamped
  // with; the machine's when none is set.
  void setClock(Clock clock);
  // Replaces the items with those of `description`, laid out on the days
  // before `nowMillis` in `timeZone`. Throws std::invalid_argument when
  // the description is malformed.
  void seed(const JSONValue& description, std::int64_t nowMillis, const std::string& timeZone);

  // Appends a wire item. A message item whose "message" has no "id" or no
  // "createdAt", and a tool event without them, get a fresh id and the
  // clock's time (never before the newest item). The item joins the newest
  // session. Returns the item as stored; std::invalid_argument when it is
  // not an object with a "kind" text.
  JSONValue append(JSONValue item);
  // The user's message and the character's reply of a finished chat job.
  void appendExchange(const std::string& userText, const std::string& replyText, const JSONValue& presenceIntent);
  // The next `count` reads answer the error `code` (503) instead of a page.
  void failNextReads(std::size_t count, std::string code = "history_projection_preparing");

  // Every item, oldest first.
  std::vector<JSONValue> items() const;
  // The session ids, oldest first.
  std::vector<std::string> sessions() const;

  // POST "/_fake/chat/timeline" {"item": wire item} appends an item;
  // {"preparing": n} makes the next n reads answer
  // "history_projection_preparing" (0 ends it). GET lists the items.
  void admin(httplib::Server& server);

  // The answer to "v1/chat/timeline" and to "v1/chat/history" (its
  // messages alone), or none for other routes.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const std::string& generation);

 private:
  struct Entry {
    std::int64_t createdAt = 0;
    std::int64_t sequence = 0;  // order of arrival among items of one time
    std::string sessionId;
    JSONValue item;
  };

  void insertLocked(Entry entry);
  JSONValue appendLocked(JSONValue item);
  std::int64_t nowLocked() const;
  JSONValue stateLocked() const;

  mutable std::mutex mutex_;
  Clock clock_;
  std::vector<Entry> entries_;  // by createdAt, then sequence
  std::vector<std::string> sessions_;
  std::int64_t nextSequence_ = 0;
  std::int64_t revision_ = 0;  // changes with every append
  std::size_t failingReads_ = 0;
  std::string failureCode_;
};

}  // namespace kw::fake
