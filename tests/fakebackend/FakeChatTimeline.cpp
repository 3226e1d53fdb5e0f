#include "tests/fakebackend/FakeChatTimeline.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>
#include <tuple>

#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace kw::fake {

namespace {

constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHour = 60 * kMinute;
// Items of one conversation are at most this far apart, well inside the
// ten minutes after which the chat page starts a new time separator.
constexpr std::int64_t kLongestStep = 90000;

std::string twoDigits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string padded(std::int64_t n) {
  std::string text = std::to_string(n);
  return std::string(text.size() < 3 ? 3 - text.size() : 0, '0') + text;
}

// The instant of `hour`:00 on the day `daysAgo` before today, in the
// clock's zone (daylight saving time included).
std::int64_t dayAt(const TemplateClock& clock, std::int64_t daysAgo, std::int64_t hour) {
  const std::string day = daysAgo == 0 ? "day" : "day-" + std::to_string(daysAgo);
  const JSONValue value = expandTemplates(JSONValue("{{" + day + "T" + twoDigits(hour) + ":00|ms}}"), clock);
  return static_cast<std::int64_t>(value.number().value_or(0));
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// What a keyword search looks through: a message's text, a correction's
// summary, a memory's text.
std::string searchText(const JSONValue& item) {
  if (const JSONValue* message = item.find("message")) return message->text("content", "");
  if (const JSONValue* correction = item.find("correction")) return correction->text("summary", "");
  if (const JSONValue* memory = item.find("memory")) return memory->text("text", "");
  return {};
}

// The cursor of an item: the older page starts below it. Letters, digits
// and "_" only, as the client requires of a cursor.
std::string cursorOf(std::int64_t createdAt, std::int64_t sequence) {
  return "c" + std::to_string(createdAt) + "_" + std::to_string(sequence);
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseCursor(std::string_view text) {
  if (text.size() < 4 || text.front() != 'c') return std::nullopt;
  const std::size_t bar = text.find('_');
  if (bar == std::string_view::npos) return std::nullopt;
  std::int64_t createdAt = 0, sequence = 0;
  const char* first = text.data() + 1;
  const char* middle = text.data() + bar;
  const char* last = text.data() + text.size();
  auto a = std::from_chars(first, middle, createdAt);
  auto b = std::from_chars(middle + 1, last, sequence);
  if (a.ec != std::errc() || a.ptr != middle || b.ec != std::errc() || b.ptr != last) return std::nullopt;
  return std::make_pair(createdAt, sequence);
}

std::optional<std::int64_t> wholeNumber(const std::string& text) {
  std::int64_t n = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

std::int64_t createdAtOf(const JSONValue& item) {
  if (std::optional<double> own = item.find("createdAt") ? item.find("createdAt")->number() : std::nullopt) {
    return static_cast<std::int64_t>(*own);
  }
  const JSONValue* message = item.find("message");
  const JSONValue* inner = message ? message->find("createdAt") : nullptr;
  return inner && inner->number() ? static_cast<std::int64_t>(*inner->number()) : 0;
}

}  // namespace

void FakeChatTimeline::setClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

std::int64_t FakeChatTimeline::nowLocked() const {
  const std::int64_t now = clock_ ? clock_() : systemWallMillis();
  // Appended items come after everything there is, even under a clock
  // that stands still.
  return entries_.empty() ? now : std::max(now, entries_.back().createdAt);
}

void FakeChatTimeline::insertLocked(Entry entry) {
  entry.sequence = nextSequence_++;
  auto at = std::upper_bound(entries_.begin(), entries_.end(), entry, [](const Entry& a, const Entry& b) {
    return std::tie(a.createdAt, a.sequence) < std::tie(b.createdAt, b.sequence);
  });
  entries_.insert(at, std::move(entry));
  ++revision_;
}

void FakeChatTimeline::seed(const JSONValue& description, std::int64_t nowMillis, const std::string& timeZone) {
  JSONRecordReader reader(description, "chatTimeline");
  const std::int64_t count = reader.integer("count");
  const std::int64_t days = reader.integer("days");
  const std::vector<double> hours = reader.numbers("hours");
  const std::int64_t bursts = reader.integer("bursts");
  if (count < 0 || days < 1 || bursts < 1) throw std::invalid_argument("chatTimeline: count, days or bursts out of range");
  if (hours.size() != 2 || hours[0] < 0 || hours[1] > 23 || hours[0] >= hours[1]) {
    throw std::invalid_argument("chatTimeline.hours: not [first, last] within a day");
  }
  const std::int64_t firstHour = static_cast<std::int64_t>(hours[0]), lastHour = static_cast<std::int64_t>(hours[1]);

  std::vector<std::pair<std::int64_t, std::string>> sessionStarts;
  for (const JSONValue& session : expectJSONArray(reader.required("sessions"), "chatTimeline.sessions")) {
    JSONRecordReader s(session, "chatTimeline.sessions[]");
    sessionStarts.emplace_back(s.integer("from"), s.string("id"));
  }
  if (sessionStarts.empty() || sessionStarts.front().first != 0 ||
      !std::is_sorted(sessionStarts.begin(), sessionStarts.end())) {
    throw std::invalid_argument("chatTimeline.sessions: the first must start at 0, the rest in order");
  }
  const JSONValue::Array& lines = expectJSONArray(reader.required("lines"), "chatTimeline.lines");
  if (lines.empty()) throw std::invalid_argument("chatTimeline.lines: empty");
  for (const JSONValue& line : lines) {
    const std::string role = line.text("role", "");
    if ((role != "user" && role != "assistant") || !line.find("content") || !line.find("content")->isString()) {
      throw std::invalid_argument("chatTimeline.lines: each needs a role (user, assistant) and a content text");
    }
  }
  std::vector<std::string> intents;
  if (const JSONValue* list = reader.optional("intents")) intents = readJSONStrings(*list, "chatTimeline.intents");
  std::map<std::int64_t, JSONValue> tools;
  if (const JSONValue* list = reader.optional("toolEvents")) {
    for (const JSONValue& tool : expectJSONArray(*list, "chatTimeline.toolEvents")) {
      const std::int64_t at = JSONRecordReader(tool, "chatTimeline.toolEvents[]").integer("at");
      if (at < 0 || at >= count || !tools.emplace(at, tool).second) {
        throw std::invalid_argument("chatTimeline.toolEvents: \"at\" outside the items or taken twice");
      }
    }
  }

  const TemplateClock clock{nowMillis, timeZone};
  std::vector<Entry> seeded;
  std::size_t line = 0, intent = 0;
  std::int64_t index = 0;
  for (std::int64_t day = 0; day < days; ++day) {
    const std::int64_t daysAgo = days - 1 - day;
    // The later days take the remainder, so today is never short.
    const std::int64_t onDay = count / days + (day >= days - count % days ? 1 : 0);
    std::int64_t from = 0, to = 0;
    if (daysAgo > 0) {
      from = dayAt(clock, daysAgo, firstHour);
      to = dayAt(clock, daysAgo, lastHour);
    } else {
      // Today's conversations end a minute before now and start no earlier
      // than midnight; just after midnight they crowd together between
      // midnight and now, never ahead of the clock.
      const std::int64_t midnight = dayAt(clock, 0, 0);
      to = nowMillis - kMinute;
      from = std::max(midnight, to - (lastHour - firstHour) * kHour);
      if (to - from < onDay * 1000) {
        from = midnight;
        to = std::max(midnight, nowMillis);
      }
    }
    const std::int64_t runs = std::max<std::int64_t>(1, std::min(bursts, onDay));
    const std::int64_t slot = (to - from) / runs;
    for (std::int64_t run = 0; run < runs; ++run) {
      const std::int64_t inRun = onDay / runs + (run < onDay % runs ? 1 : 0);
      const std::int64_t step = std::min(kLongestStep, slot / (inRun + 1));
      // Each conversation ends where its share of the day ends.
      const std::int64_t start = from + (run + 1) * slot - inRun * step;
      for (std::int64_t k = 0; k < inRun; ++k, ++index) {
        Entry entry;
        entry.createdAt = start + k * step;
        for (const auto& [first, id] : sessionStarts) {
          if (first <= index) entry.sessionId = id;
        }
        if (auto tool = tools.find(index); tool != tools.end()) {
          JSONValue::Object members = tool->second.dictionary();
          members.erase("at");
          members.insert_or_assign("kind", JSONValue("tool-event"));
          members.insert_or_assign("id", JSONValue("tool_demo_" + padded(index)));
          members.insert_or_assign("createdAt", JSONValue(entry.createdAt));
          entry.item = JSONValue(std::move(members));
        } else {
          const JSONValue& source = lines[line++ % lines.size()];
          const std::string role = source.text("role", "");
          JSONValue::Object message{{"id", JSONValue("msg_demo_" + padded(index))},
                                    {"role", JSONValue(role)},
                                    {"content", *source.find("content")},
                                    {"createdAt", JSONValue(entry.createdAt)}};
          if (role == "assistant") {
            if (const JSONValue* own = source.find("presenceIntent")) {
              message.emplace("presenceIntent", *own);
            } else if (!intents.empty()) {
              message.emplace("presenceIntent", JSONValue(intents[intent++ % intents.size()]));
            }
          }
          entry.item = JSONValue::object({{"kind", "message"}, {"message", JSONValue(std::move(message))}});
        }
        seeded.push_back(std::move(entry));
      }
    }
  }

  std::lock_guard lock(mutex_);
  entries_.clear();
  sessions_.clear();
  for (const auto& [first, id] : sessionStarts) sessions_.push_back(id);
  for (Entry& entry : seeded) insertLocked(std::move(entry));
}

JSONValue FakeChatTimeline::appendLocked(JSONValue item) {
  JSONValue::Object* members = item.mutableObject();
  const JSONValue* kind = members ? item.find("kind") : nullptr;
  if (!kind || !kind->isString()) throw std::invalid_argument("item: not an object with a \"kind\" text");
  const std::int64_t now = nowLocked();
  const std::string number = std::to_string(nextSequence_);
  if (kind->text() == "message") {
    auto found = members->find("message");
    JSONValue::Object* message = found == members->end() ? nullptr : found->second.mutableObject();
    if (!message) throw std::invalid_argument("item.message: not an object");
    if (!message->count("id")) message->emplace("id", JSONValue("msg_fake_" + number));
    if (!message->count("createdAt")) message->emplace("createdAt", JSONValue(now));
  } else if (kind->text() == "tool-event") {
    if (!members->count("id")) members->emplace("id", JSONValue("tool_fake_" + number));
    if (!members->count("createdAt")) members->emplace("createdAt", JSONValue(now));
  }
  Entry entry;
  entry.createdAt = createdAtOf(item);
  entry.sessionId = sessions_.empty() ? std::string() : sessions_.back();
  entry.item = item;
  insertLocked(std::move(entry));
  return item;
}

JSONValue FakeChatTimeline::append(JSONValue item) {
  std::lock_guard lock(mutex_);
  return appendLocked(std::move(item));
}

void FakeChatTimeline::appendExchange(const std::string& userText, const std::string& replyText,
                                      const JSONValue& presenceIntent) {
  std::lock_guard lock(mutex_);
  appendLocked(JSONValue::object(
      {{"kind", "message"}, {"message", JSONValue::object({{"role", "user"}, {"content", userText}})}}));
  appendLocked(JSONValue::object(
      {{"kind", "message"},
       {"message", JSONValue::object({{"role", "assistant"}, {"content", replyText}, {"presenceIntent", presenceIntent}})}}));
}

void FakeChatTimeline::failNextReads(std::size_t count, std::string code) {
  std::lock_guard lock(mutex_);
  failingReads_ = count;
  failureCode_ = std::move(code);
}

std::vector<JSONValue> FakeChatTimeline::items() const {
  std::lock_guard lock(mutex_);
  std::vector<JSONValue> all;
  all.reserve(entries_.size());
  for (const Entry& entry : entries_) all.push_back(entry.item);
  return all;
}

std::vector<std::string> FakeChatTimeline::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

JSONValue FakeChatTimeline::stateLocked() const {
  JSONValue::Array sessions;
  for (const std::string& id : sessions_) sessions.emplace_back(id);
  return JSONValue::object({{"count", JSONValue(static_cast<std::int64_t>(entries_.size()))},
                            {"preparing", JSONValue(static_cast<std::int64_t>(failingReads_))},
                            {"sessions", JSONValue(std::move(sessions))}});
}

void FakeChatTimeline::admin(httplib::Server& server) {
  auto reply = [](httplib::Response& res, const JSONValue& value, int status) {
    res.status = status;
    res.set_content(writeJSON(value), "application/json");
  };
  server.Get("/_fake/chat/timeline", [this, reply](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    JSONValue state = stateLocked();
    JSONValue::Array all;
    for (const Entry& entry : entries_) all.push_back(entry.item);
    state.mutableObject()->insert_or_assign("items", JSONValue(std::move(all)));
    reply(res, state, 200);
  });
  server.Post("/_fake/chat/timeline", [this, reply](const httplib::Request& req, httplib::Response& res) {
    try {
      const JSONValue body = parseJSON(req.body);
      expectJSONObject(body, "");
      const JSONValue* item = body.find("item");
      const JSONValue* preparing = body.find("preparing");
      if (!item && !preparing) throw std::invalid_argument("expected \"item\" or \"preparing\"");
      std::optional<std::size_t> reads;
      if (preparing) {
        const std::int64_t n = readJSONInteger(*preparing, "preparing");
        if (n < 0) throw std::invalid_argument("preparing: negative");
        reads = static_cast<std::size_t>(n);
      }
      std::lock_guard lock(mutex_);
      // Checked in full before anything changes: a refused script leaves
      // the timeline as it was.
      std::optional<JSONValue> stored;
      if (item) stored = appendLocked(*item);
      if (reads) {
        failingReads_ = *reads;
        failureCode_ = "history_projection_preparing";
      }
      JSONValue state = stateLocked();
      if (stored) state.mutableObject()->insert_or_assign("item", std::move(*stored));
      reply(res, state, 200);
    } catch (const std::exception& e) {
      reply(res, JSONValue::object({{"error", std::string(e.what())}}), 400);
    }
  });
}

std::optional<FakeAnswer> FakeChatTimeline::answer(const FakeRequest& request, const std::string& generation) {
  // The history is the timeline's messages alone, a page of at most 100.
  const bool history = request.route == "v1/chat/history";
  if ((request.route != "v1/chat/timeline" && !history) || request.method != "GET") return std::nullopt;
  std::lock_guard lock(mutex_);
  if (failingReads_ > 0) {
    --failingReads_;
    return FakeAnswer::error(503, failureCode_);
  }
  const std::map<std::string, std::string> query = request.queryMap();
  auto item = [&query](const char* name) -> const std::string* {
    auto found = query.find(name);
    return found == query.end() ? nullptr : &found->second;
  };
  const std::optional<std::int64_t> limit = item("limit") ? wholeNumber(*item("limit")) : std::nullopt;
  if (!limit || *limit < 1 || *limit > (history ? 100 : 200)) {
    return FakeAnswer::error(400, "invalid_history_query", "limit");
  }
  std::optional<std::pair<std::int64_t, std::int64_t>> before;
  if (const std::string* cursor = item("cursor")) {
    before = parseCursor(*cursor);
    if (!before) return FakeAnswer::error(400, "invalid_history_query", "cursor");
  }
  const std::string* sessionId = item("sessionId");
  std::optional<std::string> keyword;
  if (const std::string* given = item("keyword")) {
    if (history) return FakeAnswer::error(400, "invalid_history_query", "keyword");
    keyword = lowered(trimmed(*given));
    if (keyword->empty()) return FakeAnswer::error(400, "invalid_history_query", "keyword");
  }

  // From the newest item back: one more than the page shows tells whether
  // an older page follows.
  std::vector<const Entry*> page;
  bool more = false;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (before && std::tie(it->createdAt, it->sequence) >= std::tie(before->first, before->second)) continue;
    if (sessionId && it->sessionId != *sessionId) continue;
    if (history && it->item.text("kind", "") != "message") continue;
    if (keyword && lowered(searchText(it->item)).find(*keyword) == std::string::npos) continue;
    if (static_cast<std::int64_t>(page.size()) == *limit) {
      more = true;
      break;
    }
    page.push_back(&*it);
  }
  JSONValue::Array items;
  for (auto it = page.rbegin(); it != page.rend(); ++it) {
    items.push_back(history ? *(*it)->item.find("message") : (*it)->item);
  }
  JSONValue next = more ? JSONValue(cursorOf(page.back()->createdAt, page.back()->sequence)) : JSONValue(nullptr);
  FakeAnswer answer = FakeAnswer::withJSON(JSONValue::object(
      {{"generation", generation}, {history ? "messages" : "items", JSONValue(std::move(items))}, {"nextCursor", next}}));
  answer.etag = "\"timeline-" + generation + "-" + std::to_string(revision_) + "\"";
  return answer;
}

}  // namespace kw::fake
