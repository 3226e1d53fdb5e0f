#pragma once

#include <cstdint>
#include <map>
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
class FakeChatTimeline;

// The fake backend's chat jobs: one job per operation id, created by the
// first POST of "v1/chat/jobs" and walked through its scripted statuses one
// read at a time; a second POST of an id is counted as a duplicate and
// answered with the job as it stands. Also serves the job's cancel and
// progress, and empty defaults of the chat history and speech reads. A job
// that completes adds the user's message and the reply to the timeline it
// is given. Safe from any thread.
//
// A job's reply echoes its text ("You said: …") unless canned replies are
// on (FakeChatReplies.h). In a scenario file, "chat": {"replies": "echo" or
// "canned", "requireSharingConsent": bool}; with the consent required the
// fake backend refuses new jobs while the model-sharing consent is off, as
// the real one does.
class FakeChatJobs {
 public:
  struct Job {
    std::string operationId;
    std::string text;
    std::vector<std::string> statuses;  // the answer to the POST, then one per read
    std::size_t step = 0;               // index of the status now
    int posts = 0;
    int duplicates = 0;
    int reads = 0;
    int cancels = 0;  // POSTs of its cancel route, answered or refused
    std::int64_t revision = 0;
    bool told = false;  // its two messages are in the timeline
    std::string reply;  // the result's text, chosen when the job is made
    JSONValue presenceIntent;  // of the reply's timeline message
    std::string asideIntent;
    JSONValue suggestions;
    std::string failureCode;  // the code of a "failed" status
  };
  enum class Replies { echo, canned };

  // The statuses of jobs without a script of their own.
  static std::vector<std::string> defaultStatuses() { return {"queued", "running", "waiting_device", "completed"}; }

  // Scripts and answers under this id apply to every new job without its
  // own, for clients that make their operation ids themselves.
  static constexpr const char* anyJob = "*";

  // The statuses the job of `operationId` goes through: the POST answers
  // the first, each read of the job moves one on, the last stays.
  void script(const std::string& operationId, std::vector<std::string> statuses);
  // The answer to the POST of `operationId`, given after the job is stored
  // (held, cut off, an error), with the job's receipt as its body when it
  // has none of its own.
  void answerPostWith(const std::string& operationId, FakeAnswer answer);

  // Reads "chat" of a scenario (above); throws std::invalid_argument or
  // JSONRecordError for a malformed section.
  void load(const JSONValue& chat);
  void setReplies(Replies replies);
  bool requiresSharingConsent() const;
  void setRequiresSharingConsent(bool required);

  // The next `times` new jobs go through "queued" and "running" and end
  // "failed" with `code`, whatever their script; std::invalid_argument for
  // a code the client would not take (letters, digits, "-" and "_", 1 to
  // 96) or a count outside 1 to 1000.
  void failNextJobs(const std::string& code, int times = 1);
  // The failures still to come.
  int failingJobs() const;
  // While on, a job that has reached "running" stays there however often
  // it is read, so that a stop can reach it during a reply; off, the next
  // read moves it on.
  void holdRunning(bool hold);

  // The timeline that completed jobs add their two messages to (none: no
  // timeline); it must outlive the jobs.
  void setTimeline(FakeChatTimeline* timeline);

  // The "presenceIntent" every progress answer carries (a name or null).
  void setPresenceIntent(JSONValue intent);
  // Every progress answer from now on is held until the test lets one go
  // (FakeBackend::release), whenever the client happens to ask.
  void holdProgress(bool hold);

  std::optional<Job> job(const std::string& operationId) const;
  std::vector<Job> jobs() const;
  // The receipt body of a job as it stands.
  JSONValue receipt(const Job& job, const std::string& generation) const;

  // Scripting over HTTP, for runs of the fake backend program:
  // POST "/_fake/chat/jobs" {"operationId", "statuses"} scripts a job,
  // {"holdRunning": bool} holds running jobs or lets them go (both may be
  // given); GET "/_fake/chat/jobs" lists the jobs with their counters.
  // Failures of the next jobs are scripted through "/_fake/routes".
  void admin(httplib::Server& server);

  // The answer to a chat route, or none for routes that are not chat's.
  std::optional<FakeAnswer> answer(const FakeRequest& request, const std::string& generation);

 private:
  std::optional<FakeAnswer> post(const FakeRequest& request, const std::string& generation);
  Job* find(const std::string& operationId);
  // Adds a job that has just completed to the timeline, once.
  void tellTimeline(Job& job);
  void chooseReply(Job& job);

  mutable std::mutex mutex_;
  std::map<std::string, Job> jobs_;
  std::map<std::string, std::vector<std::string>> scripts_;
  std::map<std::string, FakeAnswer> postAnswers_;
  JSONValue presenceIntent_ = JSONValue("thoughtful");
  bool holdProgress_ = false;
  bool holdRunning_ = false;
  Replies replies_ = Replies::echo;
  bool requiresSharingConsent_ = false;
  std::size_t rotation_ = 0;  // canned replies given by the rotation so far
  std::string failureCode_;
  int failingJobs_ = 0;
  FakeChatTimeline* timeline_ = nullptr;
};

}  // namespace kw::fake
