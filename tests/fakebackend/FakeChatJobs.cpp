#include "tests/fakebackend/FakeChatJobs.h"

#include <httplib.h>

#include "support/json/JSONRecordReader.h"

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeChatTimeline.h"

namespace kw::fake {

namespace {

constexpr std::string_view kJobs = "v1/chat/jobs";
constexpr std::string_view kJobPrefix = "v1/chat/jobs/";

// The reply of a completed job, and the mood of its aside.
std::string replyTo(const std::string& text) { return "You said: " + text; }
constexpr const char* kReplyIntent = "warm";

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

void FakeChatJobs::tellTimeline(Job& job) {
  if (!timeline_ || job.told || job.statuses[job.step] != "completed") return;
  job.told = true;
  timeline_->appendExchange(job.text, replyTo(job.text), JSONValue(kReplyIntent));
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
      std::string id = body.string("operationId");
      script(id, body.strings("statuses"));
      reply(res, JSONValue::object({{"operationId", id}}), 200);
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
                                        {"reads", job.reads}}));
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
                      {{"text", replyTo(job.text)},
                       {"asideIntent", kReplyIntent},
                       {"replySuggestions",
                        JSONValue::array({
                            JSONValue::object({{"text", "Thanks"}, {"move", "thank"}}),
                            JSONValue::object({{"text", "Tell me more"}, {"move", "ask_fact"}, {"reaction", "proud"}}),
                        })}}));
  } else if (status == "failed") {
    members.emplace("error", JSONValue::object({{"code", "job_failed"}}));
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
    if (job->step + 1 < job->statuses.size()) {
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
  if (route == "v1/chat/history" || route == "v1/character/speech") {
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
