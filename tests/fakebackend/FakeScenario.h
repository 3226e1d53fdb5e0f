#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/http/HttpRequest.h"
#include "support/json/JSONValue.h"

namespace kw::fake {

// The account the fake backend serves: who it is, which bearer tokens it
// accepts, and what its session answer says.
struct FakeAccount {
  std::string serverId = "srv_fake";
  std::string accountId = "acct_fake";
  std::string deviceId = "dev_fake";
  std::string generation = "gen_1";
  std::vector<std::string> tokens = {"tok_fake_1"};
  // In a scenario file "system" stands for this machine's own zone, so
  // that relative days (FakeTemplates.h) fall on the user's calendar.
  std::string timeZone = "Europe/Berlin";
  std::vector<std::string> capabilities = {"memory.v2"};
  std::string resourcesId = "res_main";
  std::string resourcesVersion = "v3";
  std::int64_t protocolMinor = 0;
  // Active answers the full identity; inactive the reduced session with
  // `profile` as its status.
  bool active = true;
  std::vector<std::string> inactiveCapabilities = {"devices", "pairing"};
  JSONValue profile = JSONValue::object({{"state", "preparing"},
                                         {"migrationId", "mig_1"},
                                         {"activeGeneration", nullptr},
                                         {"targetGeneration", "gen_2"},
                                         {"sourceFingerprint", nullptr},
                                         {"nextIndex", 0}});

  // The answer of GET "v1/session".
  JSONValue sessionAnswer() const;

  static FakeAccount fromJSON(const JSONValue& value);
};

// One scripted answer. The body is JSON, raw bytes, an error envelope or a
// padded JSON object of an exact size; faults change how it is delivered.
// In a scenario file: {"status", "headers" (object), "etag", one of "json",
// "raw" (text), "rawBase64" (bytes), "error" ({"code", "reason"}),
// "bodyBytes"; "generation" ("keep", "echo", "wrong", "missing"),
// "declaredBytes", "delayHeadMs", "held", "delayBodyMs", "pauseAfterBytes",
// "redirect", "compress", "fault" ("close", "notHTTP"), "notHTTPBytes"}.
struct FakeAnswer {
  enum class Body { none, json, raw, envelope, padded };
  // What happens to the "generation" member of a JSON object body.
  enum class Generation { keep, echo, wrong, missing };
  enum class Fault { none, closeUnanswered, notHTTP };

  int status = 200;
  HttpHeaders headers;
  std::optional<std::string> etag;  // sent as "ETag"; a matching If-None-Match gets a 304
  Body body = Body::none;
  JSONValue json;
  std::string raw;
  std::string errorCode;
  std::optional<std::string> errorReason;
  std::size_t bodyBytes = 0;  // padded: the exact size
  Generation generation = Generation::keep;
  // A Content-Length larger than the body: the connection closes after
  // the body, short of what it declared.
  std::optional<std::size_t> declaredBytes;
  std::chrono::milliseconds delayHead{0};
  // Held until the test lets one held answer go (FakeBackend::release).
  bool held = false;
  // A pause after `pauseAfter` bytes of the body (default: half of it).
  std::chrono::milliseconds delayBody{0};
  std::optional<std::size_t> pauseAfter;
  std::optional<std::string> redirect;  // "Location" of a 302
  bool compress = false;                // let the server compress the body
  Fault fault = Fault::none;
  std::string notHTTPBytes = "SSH-2.0-OpenSSH_9.2p1\r\nthis is not an HTTP answer\r\n";

  // The usual shapes.
  static FakeAnswer withJSON(JSONValue json, int status = 200);
  // A domain answer: a JSON object that carries the account's generation.
  static FakeAnswer domain(JSONValue json);
  static FakeAnswer withRaw(std::string bytes, int status = 200);
  static FakeAnswer error(int status, std::string code, std::optional<std::string> reason = std::nullopt);
  static FakeAnswer padded(std::size_t bytes, Generation generation = Generation::echo);
  static FakeAnswer of(Fault fault);

  // The scenario file form; throws JSONRecordError or std::invalid_argument.
  static FakeAnswer fromJSON(const JSONValue& value);

  // The body bytes for an account of generation `generation`.
  std::string bodyText(const std::string& accountGeneration) const;
};

struct FakeRoute {
  std::deque<FakeAnswer> answers;  // taken first, one per request
  std::optional<FakeAnswer> fallback;
};

// Everything the fake serves. Routes are keyed by their path below the base
// path ("v1/activity/review"); a route ending in "batch/" is an analytics
// batch route. Day and time templates (FakeTemplates.h) in any JSON answer
// are expanded when the fake answers.
struct FakeScenario {
  FakeAccount account;
  std::string basePath = "/";
  std::map<std::string, FakeRoute> routes;
  // Every diagnostics page entry is written with source "backend".
  JSONValue diagnosticsPage;
  // The control plane's starting state (FakeControlPlane).
  JSONValue control;
  // The domain documents' starting state (FakeDomainPlane).
  JSONValue domain;
  // The pages of the matter days read, newest first (FakeMatterDays.h);
  // null leaves that read to the domain documents.
  JSONValue matterDays;
  // The relationship history's description (FakeRelationship.h); null
  // leaves that read to the scenario's routes.
  JSONValue relationship;
  // The records behind those days (FakeRecordDetails.h); null leaves the
  // detail and distribution reads to the domain documents.
  JSONValue recordDetails;
  // The review documents by requested day and its options (FakeReviews.h);
  // null leaves the review read to the domain documents.
  JSONValue reviews;
  JSONValue reviewOptions;
  // The delivery queue in page order (FakeDeliveryPlane), in place of its
  // sample queue; null keeps the sample.
  JSONValue deliveries;
  // The onboarding record's starting state (FakeOnboarding): {"revision",
  // "chapter", "recordingChoice", "probeOkAt", "samplerReadyAt",
  // "completedAt", "autoCompleteCheck"}, the times in milliseconds or as
  // "ms" templates, with the questions and consent {"address",
  // "occupation", "categories", "consent"}; read once when the fake starts.
  JSONValue onboarding;
  // The chat timeline's description (FakeChatTimeline.h), laid out on the
  // days before the fake starts; null leaves the timeline empty.
  JSONValue chatTimeline;
  // How chat jobs reply and whether they need the model-sharing consent
  // (FakeChatJobs.h); null: echoed replies, no consent needed.
  JSONValue chat;
  // The model configuration the backend starts with ({"provider", "model",
  // "baseURL", "modelRouting"}); null keeps the fake's own.
  JSONValue modelConfiguration;
  // The webhook policy the backend starts with (revision 1); null: none.
  JSONValue webhookPolicy;
  // The account's capture permission at start ({"enabled",
  // "externalAgentEnabled"}, both optional); null: both off.
  JSONValue capturePermission;

  // A file may hold named variants under "variants": each an object whose
  // members replace the file's members of the same name. `variant` empty
  // reads the file as it is; an unknown name throws std::invalid_argument.
  static FakeScenario fromJSON(const JSONValue& value, const std::string& variant = "");
  static FakeScenario load(const std::string& path, const std::string& variant = "");
};

}  // namespace kw::fake
