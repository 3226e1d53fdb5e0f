#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/FakeItemStore.h"
#include "tests/backend/vault/VaultTesting.h"

// Every flow of the callers, stopped after each of its writes in turn (where
// a crash could hit), then repeated by a new vault over what was left: it must
// end exactly as an uninterrupted run does, with nothing listed twice and
// nothing lost.

namespace kw::testing {
namespace {

using platform::FakeItemStore;
using Status = ChatReceipt::Status;

const BackendBinding binding = bindingFor("gen1");
const BackendConnectionCredential credential{"https://backend.example/base", "srv", "acct", "dev", "token-1"};
const PendingPairing pairing{"https://backend.example/base", std::string(22, 'c'), "12345678", "req-1", "dev", "Laptop",
                             std::string(43, 'a'),           std::string(43, 'b')};
const PendingEmptyProfile emptyProfile{credential, "empty_1", "Europe/Berlin"};
const PendingActivityOperation job{binding, "job-1", {PaidActivityRequest::Recap{"today", std::nullopt}}};
const PendingBackendCheck check{binding, "check-1", 7};

// One flow as its caller runs it, deciding from what the vault holds, so
// that a repeat after a stop resumes instead of starting over.
using Flow = std::function<Task<void>(KeychainBackendStore&)>;

struct FlowCase {
  const char* name;
  Flow setup;  // the state the flow starts from (not interrupted)
  Flow flow;
};

Task<void> nothing(KeychainBackendStore&) { co_return; }

Task<void> pendingPairing(KeychainBackendStore& v) {
  auto save = v.savePendingPairing(pairing);
  co_await save;
}

Task<void> connected(KeychainBackendStore& v) {
  auto saveCredential = v.saveConnectionCredential(credential);
  co_await saveCredential;
  auto saveSession = v.saveSession(binding, "token-1");
  co_await saveSession;
}

Task<void> pairingRequest(KeychainBackendStore& v) {
  auto read = v.pendingPairing();
  if (co_await read) co_return;
  auto save = v.savePendingPairing(pairing);
  co_await save;
}

Task<void> pairingCompletion(KeychainBackendStore& v) {
  auto read = v.pendingPairing();
  std::optional<PendingPairing> stored = co_await read;
  if (!stored) co_return;
  auto saveCredential = v.saveConnectionCredential(credential);
  co_await saveCredential;
  auto finish = v.finishPairing(*stored);
  co_await finish;
}

Task<void> pairingDiscard(KeychainBackendStore& v) {
  auto read = v.pendingPairing();
  std::optional<PendingPairing> stored = co_await read;
  if (!stored) co_return;
  auto finish = v.finishPairing(*stored);
  co_await finish;
}

Task<void> emptyProfilePreparation(KeychainBackendStore& v) {
  auto read = v.pendingEmptyProfile();
  if (!co_await read) {
    auto save = v.saveEmptyProfile(emptyProfile);
    co_await save;
  }
  auto saveSession = v.saveSession(binding, "token-1");
  co_await saveSession;
  auto finish = v.finishEmptyProfile(emptyProfile);
  co_await finish;
}

Task<void> disconnect(KeychainBackendStore& v) {
  auto read = v.connectionCredential();
  std::optional<BackendConnectionCredential> stored = co_await read;
  if (!stored) co_return;
  auto removeSession = v.removeSession(binding);
  co_await removeSession;
  auto remove = v.removeConnectionCredential(*stored);
  co_await remove;
}

Task<void> chats(KeychainBackendStore& v) {
  for (const char* id : {"c1", "c2", "c3"}) {
    auto save = v.save(chatFor(binding, id));
    co_await save;
  }
  auto running = v.record(receiptFor(binding, "c2", Status::running), binding);
  co_await running;
  auto completed = v.record(receiptFor(binding, "c2", Status::completed), binding);
  co_await completed;
  auto forget = v.forgetCompleted(chatFor(binding, "c2"));
  co_await forget;
  auto failed = v.record(receiptFor(binding, "c3", Status::failed), binding);
  co_await failed;
}

Task<void> rejectedChat(KeychainBackendStore& v) {
  try {
    auto save = v.save(chatFor(binding, "c1"));
    co_await save;
  } catch (const BackendFailure& e) {
    if (e.code() == "operation_rejected") co_return;  // settled before the stop
    throw;
  }
  auto reject = v.rejectConsent(chatFor(binding, "c1"));
  co_await reject;
}

Task<void> activityJob(KeychainBackendStore& v) {
  auto save = v.saveActivityOperation(job);
  co_await save;
  auto finish = v.finishActivityOperation(job);
  co_await finish;
}

Task<void> backendCheck(KeychainBackendStore& v) {
  auto read = v.pendingBackendCheck(binding);
  if (!co_await read) {
    auto save = v.saveBackendCheck(check);
    co_await save;
  }
  auto finish = v.finishBackendCheck(check);
  co_await finish;
}

Task<void> welcome(KeychainBackendStore& v) {
  auto shown = v.welcomeWasDisplayed(binding, "w1");
  if (co_await shown) co_return;
  auto record = v.recordWelcomeDisplayed(binding, "w1");
  co_await record;
}

// The items by account, so that the order in which a repeat re-added them
// does not matter.
std::vector<FakeItemStore::Item> itemsOf(const FakeItemStore& store) {
  auto contents = store.contents();
  std::vector<FakeItemStore::Item> items =
      contents.empty() ? std::vector<FakeItemStore::Item>{} : contents.begin()->second;
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.account < b.account; });
  return items;
}

struct Journals {
  std::vector<PendingChat> chats;
  std::vector<PendingActivityOperation> jobs;
  std::optional<PendingBackendCheck> check;
  friend bool operator==(const Journals&, const Journals&) = default;
};

Journals journalsOf(VaultHarness& h) {
  return {h.await(h.vault().pending(binding)), h.await(h.vault().pendingActivityOperations(binding)),
          h.await(h.vault().pendingBackendCheck(binding))};
}

TEST(CrashSafetyTest, EveryStopResumesToTheUninterruptedEnd) {
  const FlowCase flows[] = {
      {"pairing request", nothing, pairingRequest},
      {"pairing completion", pendingPairing, pairingCompletion},
      {"pairing discard", pendingPairing, pairingDiscard},
      {"connecting with a token", nothing, connected},
      {"empty profile preparation", nothing, emptyProfilePreparation},
      {"disconnect", connected, disconnect},
      {"chats", nothing, chats},
      {"rejected chat", nothing, rejectedChat},
      {"activity job", nothing, activityJob},
      {"backend check", nothing, backendCheck},
      {"welcome", nothing, welcome},
  };
  for (const FlowCase& c : flows) {
    SCOPED_TRACE(c.name);
    auto reference = std::make_shared<FakeItemStore>();
    VaultHarness uninterrupted(reference);
    ASSERT_EQ(uninterrupted.outcome(c.setup(uninterrupted.vault())), "ok");
    const int setupWrites = reference->writeCount();
    ASSERT_EQ(uninterrupted.outcome(c.flow(uninterrupted.vault())), "ok");
    const int flowWrites = reference->writeCount() - setupWrites;
    const auto expectedItems = itemsOf(*reference);
    const Journals expectedJournals = journalsOf(uninterrupted);
    ASSERT_GT(flowWrites, 0);

    for (int stopAfter = 0; stopAfter < flowWrites; ++stopAfter) {
      SCOPED_TRACE("stopped after write " + std::to_string(stopAfter));
      auto store = std::make_shared<FakeItemStore>();
      VaultHarness run(store);
      ASSERT_EQ(run.outcome(c.setup(run.vault())), "ok");
      store->stopAfterWrites(stopAfter);
      EXPECT_NE(run.outcome(c.flow(run.vault())), "ok");
      ASSERT_TRUE(store->stopped());

      store->restart();
      run.reopen();
      ASSERT_EQ(run.outcome(c.flow(run.vault())), "ok");
      EXPECT_EQ(itemsOf(*store), expectedItems);
      EXPECT_EQ(journalsOf(run), expectedJournals);
    }
  }
}

}  // namespace
}  // namespace kw::testing
