#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/backend/chat/engine/ChatEngineFixture.h"

namespace kw::testing {
namespace {

using fake::FakeAnswer;
using platform::FakeItemStore;
using Strings = std::vector<std::string>;

constexpr auto query = ChatRecovery::query;
constexpr auto nextPending = ChatRecovery::nextPending;

// One row per way a submit or a read-back can go: what the backend and the
// vault are made to do, the call, how it ends, which job requests it sent
// and what the vault still lists as pending afterwards.
TEST(ChatEngine, SubmitAndReadBackTable) {
  const std::string id = "op-1";
  const std::string post = "POST v1/chat/jobs";
  const std::string get = "GET v1/chat/jobs/op-1";
  enum class Call { submit, receipt };
  struct Row {
    const char* name;
    std::function<void(ChatWorld&)> arrange;
    Call call;
    ChatOutcome expected;
    Strings requests;
    Strings pendingAfter;
  };
  const std::vector<Row> rows = {
      {"final receipt to the post",
       [&](auto& t) { t.backend.chatJobs().script(id, {"completed"}); },
       Call::submit,
       {},
       {post},
       {}},
      {"non-final receipt ends after one request", [](auto&) {}, Call::submit, {}, {post}, {id}},
      {"failed pending save sends nothing",
       [&](auto& t) { t.store->fail(FakeItemStore::Call::add, -4, t.item(":operation:", id)); },
       Call::submit,
       failed("vault_access_failed"),
       {},
       {}},
      {"500 to the post",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::error(500, "backend_down")); },
       Call::submit,
       failed("backend_down", 500, true, query),
       {post},
       {id}},
      {"2xx that is no receipt",
       [](auto& t) {
         t.backend.script("v1/chat/jobs", FakeAnswer::withJSON(JSONValue::object({{"ok", true}})));
       },
       Call::submit,
       failed("invalid_receipt", std::nullopt, true, query),
       {post},
       {id}},
      {"receipt of another generation",
       [&](auto& t) {
         t.backend.script("v1/chat/jobs", FakeAnswer::withJSON(JSONValue::object(
                                              {{"operationId", id}, {"generation", "gen_9"}, {"status", "queued"}})));
       },
       Call::submit,
       failed("invalid_receipt", std::nullopt, true, query),
       {post},
       {id}},
      {"lost answer",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::of(FakeAnswer::Fault::closeUnanswered)); },
       Call::submit,
       failed("backend_unreachable", std::nullopt, true, query),
       {post},
       {id}},
      {"final receipt that cannot be recorded",
       [&](auto& t) {
         t.backend.chatJobs().script(id, {"completed"});
         t.store->fail(FakeItemStore::Call::add, -4, t.item(":terminal:", id));
       },
       Call::submit,
       failed("receipt_not_persisted", std::nullopt, true, query),
       {post},
       {id}},
      {"consent refused",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::error(403, "model_sharing_not_authorized")); },
       Call::submit,
       failed("model_sharing_not_authorized", 403),
       {post},
       {}},
      {"another 403 to the post",
       [](auto& t) { t.backend.script("v1/chat/jobs", FakeAnswer::error(403, "forbidden")); },
       Call::submit,
       failed("forbidden", 403),
       {post},
       {id}},
      {"read-back of a job the backend does not know",
       [&](auto& t) { t.run(t.vault->save(t.pending(id))); },
       Call::receipt,
       failed("operation_not_found", 404, false, nextPending),
       {get},
       {id}},
      {"consent refusal to a read-back passes as it came",
       [&](auto& t) {
         t.run(t.vault->save(t.pending(id)));
         t.backend.script("v1/chat/jobs/op-1", FakeAnswer::error(403, "model_sharing_not_authorized"));
       },
       Call::receipt,
       failed("model_sharing_not_authorized", 403),
       {get},
       {id}},
      {"read-back of a running job",
       [&](auto& t) {
         t.run(t.chat.submit(t.pending(id)));
         t.backend.clearRequests();
       },
       Call::receipt,
       {},
       {get},
       {id}},
      {"read-back to the final receipt",
       [&](auto& t) {
         t.backend.chatJobs().script(id, {"running", "failed"});
         t.run(t.chat.submit(t.pending(id)));
         t.backend.clearRequests();
       },
       Call::receipt,
       {},
       {get},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatWorld w;
    row.arrange(w);
    Task<ChatReceipt> call = row.call == Call::submit ? w.chat.submit(w.pending(id)) : w.chat.receipt(w.pending(id));
    EXPECT_EQ(w.outcome(std::move(call)), row.expected);
    EXPECT_EQ(w.jobRequests(), row.requests);
    EXPECT_EQ(w.pendingIds(), row.pendingAfter);
    for (const auto& request : w.backend.requests()) {
      EXPECT_TRUE(request.violations.empty()) << request.route << ": " << request.violations.front();
    }
  }
}

}  // namespace
}  // namespace kw::testing
