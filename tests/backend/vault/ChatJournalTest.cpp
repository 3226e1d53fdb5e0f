#include <string>
#include <utility>
#include <vector>

#include "platform/fake/FakeItemStore.h"
#include "tests/backend/vault/VaultTesting.h"

namespace kw::testing {
namespace {

using platform::FakeItemStore;
using Status = ChatReceipt::Status;

class ChatJournalTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeItemStore> store = std::make_shared<FakeItemStore>();
  VaultHarness harness{store};
  KeychainBackendStore& vault = harness.vault();
  BackendBinding binding = bindingFor("gen1");
  PendingChat chat = chatFor(binding, "op1");

  std::vector<std::string> listed() {
    std::vector<std::string> ids;
    for (const auto& c : harness.await(vault.pending(binding))) ids.push_back(c.operationId);
    return ids;
  }
  std::string prefix() { return BackendKeychainItems::prefix(binding); }
};

// Every transition of one chat operation: from each state, each call, its
// result, whether the chat is listed afterwards and whether anything was
// written.
TEST_F(ChatJournalTest, StateTable) {
  using Step = std::function<Task<void>(KeychainBackendStore&, const PendingChat&, const BackendBinding&)>;
  const Step save = [](auto& v, const auto& p, const auto&) { return v.save(p); };
  const Step saveOther = [](auto& v, const auto& p, const auto&) {
    auto other = p;
    other.text = "another text";
    return v.save(other);
  };
  const Step reject = [](auto& v, const auto& p, const auto&) { return v.rejectConsent(p); };
  const Step forget = [](auto& v, const auto& p, const auto&) { return v.forgetCompleted(p); };
  auto record = [](Status status) -> Step {
    return
        [status](auto& v, const auto& p, const auto& b) { return v.record(receiptFor(b, p.operationId, status), b); };
  };
  struct State {
    const char* name;
    std::vector<Step> reach;
  };
  const State absent{"absent", {}};
  const State pending{"pending", {save}};
  const State completed{"completed", {save, record(Status::completed)}};
  const State rejected{"rejected", {save, reject}};
  struct Row {
    const State& from;
    const char* call;
    Step step;
    std::string result;
    bool listedAfter;
    bool unchanged;
  };
  const Row rows[] = {
      {absent, "save", save, "ok", true, false},
      {absent, "record completed", record(Status::completed), "missing_pending_operation", false, true},
      {absent, "reject", reject, "missing_pending_operation", false, true},
      {absent, "forget", forget, "operation_not_terminal", false, true},
      {pending, "save again", save, "ok", true, true},
      {pending, "save another chat", saveOther, "operation_conflict", true, true},
      {pending, "record running", record(Status::running), "ok", true, true},
      {pending, "record waiting_device", record(Status::waitingDevice), "ok", true, true},
      {pending, "record completed", record(Status::completed), "ok", false, false},
      {pending, "record cancelled", record(Status::cancelled), "ok", false, false},
      {pending, "reject", reject, "ok", false, false},
      {pending, "forget", forget, "operation_not_terminal", true, true},
      {completed, "save", save, "ok", false, true},
      {completed, "record running", record(Status::running), "ok", false, true},
      {completed, "record completed again", record(Status::completed), "ok", false, true},
      {completed, "record failed", record(Status::failed), "receipt_conflict", false, true},
      {completed, "reject", reject, "operation_conflict", false, true},
      {completed, "forget", forget, "ok", false, false},
      {rejected, "save", save, "operation_rejected", false, true},
      {rejected, "record completed", record(Status::completed), "receipt_conflict", false, true},
      {rejected, "reject again", reject, "ok", false, true},
      {rejected, "forget", forget, "operation_not_terminal", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from.name) + ": " + row.call);
    auto rowStore = std::make_shared<FakeItemStore>();
    VaultHarness h(rowStore);
    for (const Step& step : row.from.reach) ASSERT_EQ(h.outcome(step(h.vault(), chat, binding)), "ok");
    auto before = rowStore->contents();
    EXPECT_EQ(h.outcome(row.step(h.vault(), chat, binding)), row.result);
    auto listedNow = h.await(h.vault().pending(binding));
    EXPECT_EQ(!listedNow.empty(), row.listedAfter);
    if (row.unchanged) {
      EXPECT_EQ(rowStore->contents(), before);
    }
  }
}

TEST_F(ChatJournalTest, ForgettingACompletedChatRemovesBothItemsAndKeepsARejection) {
  harness.await(vault.save(chat));
  harness.await(vault.record(receiptFor(binding, "op1", Status::completed), binding));
  harness.await(vault.forgetCompleted(chat));
  EXPECT_TRUE(store->contents().empty());
  EXPECT_EQ(harness.outcome(vault.record(receiptFor(binding, "op1", Status::completed), binding)),
            "missing_pending_operation");
}

// What a chat left completed in the journal can be found again to forget;
// open and rejected chats are not among it, and an entry that does not
// read is passed over (the listing of open chats reports it).
TEST_F(ChatJournalTest, CompletedListsTheChatsAFinalReceiptCloses) {
  store->setListOrder(FakeItemStore::ListOrder::accountDescending);
  harness.await(vault.save(chatFor(binding, "open")));
  for (auto [id, status] : {std::pair("done", Status::completed), std::pair("broke", Status::failed)}) {
    harness.await(vault.save(chatFor(binding, id)));
    harness.await(vault.record(receiptFor(binding, id, status), binding));
  }
  harness.await(vault.save(chatFor(binding, "refused")));
  harness.await(vault.rejectConsent(chatFor(binding, "refused")));
  store->put(VaultHarness::service(), {prefix() + ":operation:torn", "{nope", std::nullopt, "label"});
  store->put(VaultHarness::service(),
             {prefix() + ":terminal:torn",
              R"({"version":1,"binding":)" + writeJSON(binding.json()) + R"(,"operationId":"torn","status":"failed"})",
              std::nullopt, "label"});
  std::vector<std::string> ids;
  for (const auto& c : harness.await(vault.completed(binding))) ids.push_back(c.operationId);
  EXPECT_EQ(ids, (std::vector<std::string>{"broke", "done"}));
  EXPECT_TRUE(harness.await(vault.completed(bindingFor("gen2"))).empty());
}

TEST_F(ChatJournalTest, PendingIsSortedByOperationIdWhateverTheStoreOrder) {
  for (auto order : {FakeItemStore::ListOrder::added, FakeItemStore::ListOrder::newestFirst,
                     FakeItemStore::ListOrder::accountDescending}) {
    auto s = std::make_shared<FakeItemStore>();
    VaultHarness h(s);
    s->setListOrder(order);
    for (const char* id : {"b", "A", "a"}) h.await(h.vault().save(chatFor(binding, id)));
    std::vector<std::string> ids;
    for (const auto& c : h.await(h.vault().pending(binding))) ids.push_back(c.operationId);
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "a", "b"}));
  }
  EXPECT_TRUE(listed().empty());
}

TEST_F(ChatJournalTest, PendingChatRuleOnSave) {
  struct Case {
    std::string operationId;
    std::string text;
    std::string expected;
  };
  auto utf16Units = [](std::size_t n) { return std::string(n, 'x'); };
  const Case cases[] = {
      {"op", "\u3000\uFEFF", "invalid_chat"},        {"op", utf16Units(12001), "invalid_chat"},
      {std::string(129, 'a'), "hi", "invalid_chat"}, {"a.b", "hi", "invalid_chat"},
      {"op", "  " + utf16Units(11998), "ok"},        {std::string(128, 'a'), "hi", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harness.outcome(vault.save(chatFor(binding, c.operationId, c.text))), c.expected) << c.operationId;
  }
  // A refused chat was never written.
  EXPECT_EQ(store->contents().begin()->second.size(), 2u);
}

TEST_F(ChatJournalTest, RecordChecksTheGenerationBeforeReadingAnything) {
  harness.await(vault.save(chat));
  auto before = store->calls().size();
  auto receipt = receiptFor(binding, "op1", Status::completed);
  receipt.generation = "gen2";
  EXPECT_EQ(harness.outcome(vault.record(receipt, binding)), "binding_mismatch");
  EXPECT_EQ(store->calls().size(), before);
  EXPECT_EQ(harness.outcome(vault.record(receiptFor(binding, "never", Status::completed), binding)),
            "missing_pending_operation");
}

// An operation item of another record version is a conflict for the calls
// that compare it with a chat, and a broken item for those that read it.
TEST_F(ChatJournalTest, OperationItemOfAnotherVersion) {
  for (const char* version : {"2", "0", "-1"}) {
    SCOPED_TRACE(version);
    auto s = std::make_shared<FakeItemStore>();
    VaultHarness h(s);
    s->put(VaultHarness::service(), {prefix() + ":operation:op1",
                                     std::string(R"({"version":)") + version + R"(,"operation":)" +
                                         writeJSON(chat.json()) + "}",
                                     std::nullopt, "label"});
    EXPECT_EQ(h.outcome(h.vault().save(chat)), "operation_conflict");
    EXPECT_EQ(h.outcome(h.vault().rejectConsent(chat)), "operation_conflict");
    EXPECT_EQ(h.outcome(h.vault().record(receiptFor(binding, "op1", Status::completed), binding)),
              "vault_invalid_record");
    EXPECT_EQ(h.outcome(h.vault().pending(binding)), "vault_invalid_record");
  }
}

// One broken item makes the whole listing fail, and stays where it is.
TEST_F(ChatJournalTest, BrokenItemsFailTheWholeListing) {
  const std::string p = prefix();
  auto otherBinding = bindingFor("gen1", "other");
  struct Case {
    const char* name;
    std::string account;
    std::string data;
  };
  const Case cases[] = {
      {"not JSON", p + ":operation:x", "{nope"},
      {"another binding", p + ":operation:x",
       R"({"version":1,"operation":)" + writeJSON(chatFor(otherBinding, "x").json()) + "}"},
      {"stored under another id", p + ":operation:y",
       R"({"version":1,"operation":)" + writeJSON(chatFor(binding, "x").json()) + "}"},
      {"version 2", p + ":operation:x", R"({"version":2,"operation":)" + writeJSON(chatFor(binding, "x").json()) + "}"},
      {"version 0", p + ":operation:x", R"({"version":0,"operation":)" + writeJSON(chatFor(binding, "x").json()) + "}"},
      {"version -1", p + ":operation:x",
       R"({"version":-1,"operation":)" + writeJSON(chatFor(binding, "x").json()) + "}"},
      {"terminal of version 0", p + ":terminal:op1",
       R"({"version":0,"binding":)" + writeJSON(binding.json()) + R"(,"operationId":"op1","status":"completed"})"},
      {"terminal that is not final", p + ":terminal:op1",
       R"({"version":1,"binding":)" + writeJSON(binding.json()) + R"(,"operationId":"op1","status":"running"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<FakeItemStore>();
    VaultHarness h(s);
    h.await(h.vault().save(chat));
    s->put(VaultHarness::service(), {c.account, c.data, std::nullopt, "label"});
    EXPECT_EQ(h.outcome(h.vault().pending(binding)), "vault_invalid_record");
    EXPECT_TRUE(s->get(VaultHarness::service(), c.account).has_value());
  }
}

}  // namespace
}  // namespace kw::testing
