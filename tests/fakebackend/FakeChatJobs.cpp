#include "tests/fakebackend/FakeChatJobs.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeChatReplies.h"
#include "tests/fakebackend/FakeChatTimeline.h"

namespace kw::fake {

namespace {

constexpr std::string_view kJobs = "v1/chat/jobs";
constexpr std::string_view kJobPrefix = "v1/chat/jobs/";

// The echoed reply of a completed job, and the mood of its aside.
std::string echoOf(const std::string& text) { return "You said: " + text; }
constexpr const char* kEchoIntent = "warm";

// A failure code as the client reads it from a receipt.
bool isFailureCode(const std::string& code) {
  return !code.empty() && code.size() <= 96 && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

FakeAnswer notFound() { return FakeAnswer::error(404, "operation_not_found"); }

JSONValue emptyPage(const std::string& generation, const char* list) {
  return JSONValue::object({{"generation", generation}, {list, JSONValue::Array{}}, {"nextCursor", nullptr}});
}

}  // namespace

void FakeChatJobs::script(const std::string& operationId, std::vector<std::string> statuses) {
  std::lock_guard lock(mutex_);
  scripts_[operationId] = std::move(statuses);
}

void FakeChatJobs::setTimeline(FakeChatTimeline* timeline) {
  std::lock_guard lock(mutex_);
  timeline_ = timeline;
}

void FakeChatJobs::load(const JSONValue& chat) {
  if (chat.isNull()) return;
  JSONRecordReader reader(chat, "chat");
  if (auto replies = reader.optionalString("replies")) {
    if (*replies != "echo" && *replies != "canned") throw std::invalid_argument("chat.replies: not echo or canned");
    setReplies(*replies == "canned" ? Replies::canned : Replies::echo);
  }
  if (const JSONValue* required = reader.optional("requireSharingConsent")) {
    if (!required->isBool()) throw std::invalid_argument("chat.requireSharingConsent: not true or false");
    setRequiresSharingConsent(*required->boolean());
  }
}

void FakeChatJobs::setReplies(Replies replies) {
  std::lock_guard lock(mutex_);
  replies_ = replies;
}

bool FakeChatJobs::requiresSharingConsent() const {
  std::lock_guard lock(mutex_);
  return requiresSharingConsent_;
}

void FakeChatJobs::setRequiresSharingConsent(bool required) {
  std::lock_guard lock(mutex_);
  requiresSharingConsent_ = required;
}

void FakeChatJobs::failNextJobs(const std::string& code, int times) {
  if (!isFailureCode(code)) throw std::invalid_argument("code: not a failure code");
  if (times < 1 || times > 1000) throw std::invalid_argument("times: not between 1 and 1000");
  std::lock_guard lock(mutex_);
  failureCode_ = code;
  failingJobs_ = times;
}

int FakeChatJobs::failingJobs() const {
  std::lock_guard lock(mutex_);
  return failingJobs_;
}

void FakeChatJobs::holdRunning(bool hold) {
  std::lock_guard lock(mutex_);
  holdRunning_ = hold;
}

void FakeChatJobs::chooseReply(Job& job) {
  bool chinese = false;
  if (replies_ == Replies::echo) {
    job.reply = echoOf(job.text);
    job.presenceIntent = JSONValue(kEchoIntent);
    job.asideIntent = kEchoIntent;
  } else {
    FakeChatReply canned = cannedChatReply(job.text, rotation_);
    if (canned.rule == "rotation") ++rotation_;
    chinese = canned.chinese;
    job.reply = std::move(canned.text);
    job.presenceIntent = JSONValue(canned.presenceIntent);
    job.asideIntent = std::move(canned.asideIntent);
  }
  // Canned replies answer Chinese in Chinese, and so do their suggestions.
  job.suggestions = JSONValue::array({
      JSONValue::object({{"text", chinese ? "谢谢" : "Thanks"}, {"move", "thank"}}),
      JSONValue::object(
          {{"text", chinese ? "再多说一点" : "Tell me more"}, {"move", "ask_fact"}, {"reaction", "proud"}}),
  });
}

void FakeChatJobs::tellTimeline(Job& job) {
  if (!timeline_ || job.told || job.statuses[job.step] != "completed") return;
  job.told = true;
  timeline_->appendExchange(job.text, job.reply, job.presenceIntent);
}

void FakeChatJobs::setPresenceIntent(JSONValue intent) {
  std::lock_guard lock(mutex_);
  presenceIntent_ = std::move(intent);
}

void FakeChatJobs::holdProgress(bool hold) {
  std::lock_guard lock(mutex_);
  holdProgress_ = hold;
}

void FakeChatJobs::answerPostWith(const std::string& operationId, FakeAnswer answer) {
  std::lock_guard lock(mutex_);
  postAnswers_.insert_or_assign(operationId, std::move(answer));
}

std::optional<FakeChatJobs::Job> FakeChatJobs::job(const std::string& operationId) const {
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(operationId);
  if (found == jobs_.end()) return std::nullopt;
  return found->second;
}

std::vector<FakeChatJobs::Job> FakeChatJobs::jobs() const {
  std::lock_guard lock(mutex_);
  std::vector<Job> all;
  for (const auto& [id, job] : jobs_) all.push_back(job);
  return all;
}

void FakeChatJobs::admin(httplib::Server& server) {
  auto reply = [](httplib::Response& res, const JSONValue& value, int status) {
    res.status = status;
    res.set_content(writeJSON(value), "application/json");
  };
  server.Post("/_fake/chat/jobs", [this, reply](const httplib::Request& req, httplib::Response& res) {
    try {
      const JSONValue value = parseJSON(req.body);
      JSONRecordReader body(value, "");
      const JSONValue* hold = body.optional("holdRunning");
      if (hold && !hold->isBool()) throw std::invalid_argument("holdRunning: not true or false");
      if (!hold && !body.optional("operationId")) throw std::invalid_argument("operationId: missing");
      JSONValue::Object answer;
      if (body.optional("operationId")) {
        std::string id = body.string("operationId");
        script(id, body.strings("statuses"));
        answer.emplace("operationId", JSONValue(id));
      }
      if (hold) {
        holdRunning(*hold->boolean());
        answer.emplace("holdRunning", *hold);
      }
      reply(res, JSONValue(std::move(answer)), 200);
    } catch (const std::exception& e) {
      reply(res, JSONValue::object({{"error", std::string(e.what())}}), 400);
    }
  });
  server.Get("/_fake/chat/jobs", [this, reply](const httplib::Request&, httplib::Response& res) {
    JSONValue::Array list;
    for (const Job& job : jobs()) {
      list.push_back(JSONValue::object({{"operationId", job.operationId},
                                        {"status", job.statuses[job.step]},
                                        {"posts", job.posts},
                                        {"duplicates", job.duplicates},
                                        {"reads", job.reads},
                                        {"cancels", job.cancels}}));
    }
    reply(res, JSONValue::object({{"jobs", JSONValue(std::move(list))}}), 200);
  });
}

FakeChatJobs::Job* FakeChatJobs::find(const std::string& operationId) {
  auto found = jobs_.find(operationId);
  return found == jobs_.end() ? nullptr : &found->second;
}

JSONValue FakeChatJobs::receipt(const Job& job, const std::string& generation) const {
  const std::string& status = job.statuses[job.step];
  JSONValue::Object members{{"operationId", JSONValue(job.operationId)},
                            {"generation", JSONValue(generation)},
                            {"status", JSONValue(status)}};
  if (status == "completed") {
    members.emplace(
        "result", JSONValue::object(
                      {{"text", job.reply},
                       {"asideIntent", job.asideIntent},
                       {"replySuggestions", job.suggestions}}));
  } else if (status == "failed") {
    members.emplace("error",
                    JSONValue::object({{"code", job.failureCode.empty() ? std::string("job_failed") : job.failureCode}}));
  }
  return JSONValue(std::move(members));
}

std::optional<FakeAnswer> FakeChatJobs::post(const FakeRequest& request, const std::string& generation) {
  std::optional<JSONValue> body = tryParseJSON(request.body);
  const JSONValue* member = body ? body->find("operationId") : nullptr;
  const std::string* id = member ? member->string() : nullptr;
  if (!id || id->empty()) return FakeAnswer::error(400, "invalid_chat");
  if (Job* existing = find(*id)) {
    ++existing->duplicates;
    return FakeAnswer::withJSON(receipt(*existing, generation));
  }
  Job job;
  job.operationId = *id;
  job.text = body->text("text", "");
  auto scripted = scripts_.find(*id);
  if (scripted == scripts_.end()) scripted = scripts_.find(anyJob);
  job.statuses = scripted != scripts_.end() ? scripted->second : defaultStatuses();
  if (failingJobs_ > 0) {
    --failingJobs_;
    job.statuses = {"queued", "running", "failed"};
    job.failureCode = failureCode_;
  }
  chooseReply(job);
  job.posts = 1;
  Job& stored = jobs_.insert_or_assign(*id, std::move(job)).first->second;
  tellTimeline(stored);
  auto override = postAnswers_.find(*id);
  if (override == postAnswers_.end()) override = postAnswers_.find(anyJob);
  if (override != postAnswers_.end()) {
    FakeAnswer answer = override->second;
    // An answer without a body of its own carries the job's receipt: held,
    // it is the answer withheld after the job is stored.
    if (answer.body == FakeAnswer::Body::none && answer.fault == FakeAnswer::Fault::none) {
      answer.body = FakeAnswer::Body::json;
      answer.json = receipt(stored, generation);
    }
    return answer;
  }
  return FakeAnswer::withJSON(receipt(stored, generation));
}

std::optional<FakeAnswer> FakeChatJobs::answer(const FakeRequest& request, const std::string& generation) {
  const std::string& route = request.route;
  std::lock_guard lock(mutex_);
  if (route == kJobs && request.method == "POST") return post(request, generation);
  if (route.rfind(kJobPrefix, 0) == 0) {
    std::string rest = route.substr(kJobPrefix.size());
    const bool cancel = rest.size() > 7 && rest.compare(rest.size() - 7, 7, "/cancel") == 0;
    if (cancel) rest.resize(rest.size() - 7);
    Job* job = find(rest);
    if (!job) return notFound();
    if (cancel && request.method == "POST") {
      ++job->cancels;
      const std::string& now = job->statuses[job->step];
      if (now == "completed" || now == "failed" || now == "cancelled") return FakeAnswer::error(409, "job_final");
      job->statuses.resize(job->step + 1);
      job->statuses.push_back("cancelled");
      ++job->step;
      ++job->revision;
      return FakeAnswer::withJSON(receipt(*job, generation));
    }
    if (request.method != "GET") return std::nullopt;
    ++job->reads;
    const bool held = holdRunning_ && job->statuses[job->step] == "running";
    if (!held && job->step + 1 < job->statuses.size()) {
      ++job->step;
      ++job->revision;
      tellTimeline(*job);
    }
    return FakeAnswer::withJSON(receipt(*job, generation));
  }
  if (route == "v1/chat/progress") {
    Job* job = find(request.queryItem("operationId").value_or(""));
    if (!job) return notFound();
    FakeAnswer answer = FakeAnswer::withJSON(JSONValue::object({{"generation", generation},
                                                                {"operationId", job->operationId},
                                                                {"status", job->statuses[job->step]},
                                                                {"revision", JSONValue(job->revision)},
                                                                {"presenceIntent", presenceIntent_}}));
    answer.etag = "\"progress-" + std::to_string(job->revision) + "\"";
    answer.held = holdProgress_;
    return answer;
  }
  if (route == "v1/character/speech") {
    return FakeAnswer::withJSON(emptyPage(generation, "messages"));
  }
  if (route.rfind("v1/reply-suggestions/", 0) == 0) {
    std::string id = route.substr(std::string_view("v1/reply-suggestions/").size());
    Job* job = find(id);
    if (!job) return notFound();
    if (job->statuses[job->step] != "completed") {
      return FakeAnswer::withJSON(JSONValue::object({{"operationId", id}, {"status", "pending"}}));
    }
    JSONValue receiptBody = receipt(*job, generation);
    return FakeAnswer::withJSON(
        JSONValue::object({{"operationId", id},
                           {"status", "ready"},
                           {"replySuggestions", *receiptBody.find("result")->find("replySuggestions")}}));
  }
  return std::nullopt;
}

}  // namespace kw::fake
