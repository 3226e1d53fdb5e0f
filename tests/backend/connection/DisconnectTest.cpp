#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/connection/ConnectionFixture.h"

namespace kw::testing {
namespace {

class DisconnectTest : public ConnectionTest {
 public:
  struct Left {
    bool credential, file, token;
    friend bool operator==(const Left&, const Left&) = default;
  };
  Left left() {
    return Left{run(vault->connectionCredential()).has_value(), bindingExists(),
                run(vault->session(binding())).has_value()};
  }
};

TEST_F(DisconnectTest, RemovesOnlyRecordsThatBelongTogether) {
  struct Row {
    std::string name;
    bool credential;
    std::function<void(DisconnectTest&)> file;
    std::string expected;
    Left after;
  };
  const std::vector<Row> rows = {
      {"no credential", false, [](DisconnectTest& t) { t.writeBinding(t.binding()); }, "ok", {false, true, true}},
      {"no file", true, [](DisconnectTest&) {}, "ok", {false, false, true}},
      {"same connection", true, [](DisconnectTest& t) { t.writeBinding(t.binding()); }, "ok", {false, false, false}},
      {"another generation",
       true,
       [](DisconnectTest& t) {
         BackendBinding newer = t.binding();
         newer.generation = "gen_9";
         t.writeBinding(newer);
         t.run(t.vault->saveSession(newer, "tok_newer"));
       },
       "ok",
       {false, false, true}},
      {"another device",
       true,
       [](DisconnectTest& t) {
         BackendBinding other = t.binding();
         other.deviceID = "dev_other";
         t.writeBinding(other);
       },
       "binding_mismatch",
       {true, true, true}},
      {"16,385 bytes",
       true,
       [](DisconnectTest& t) {
         std::filesystem::create_directories(t.folder / "native-client");
         writeFile(t.bindingPath(), std::string(16385, ' '));
       },
       "invalid_saved_binding",
       {true, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(folder / "native-client");
    run(vault->removeConnectionCredential(credential()));
    run(vault->saveSession(binding(), "tok_saved"));
    if (row.credential) run(vault->saveConnectionCredential(credential()));
    row.file(*this);
    EXPECT_EQ(outcome(connection->disconnectCurrentDevice()), row.expected);
    EXPECT_EQ(left(), row.after);
  }
  EXPECT_TRUE(backend.requests().empty());
}

// The binding's journals go with it: the chats keep the user's messages,
// which nothing can use once the device is unbound. Another binding's
// items stay.
TEST_F(DisconnectTest, TheChatJournalOfTheBindingGoesWithIt) {
  run(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt));
  BackendBinding other = binding();
  other.deviceID = "dev_other";
  const auto chat = [](const BackendBinding& to, std::string id) {
    return PendingChat{to, std::move(id), "remember this", std::nullopt, std::nullopt};
  };
  for (const BackendBinding& to : {binding(), other}) {
    run(vault->save(chat(to, "open")));
    run(vault->save(chat(to, "done")));
    run(vault->record(ChatReceipt{"done", to.generation, ChatReceipt::Status::completed, std::nullopt, std::nullopt},
                      to));
  }
  run(connection->disconnectCurrentDevice());
  const std::string gone = BackendKeychainItems::prefix(binding());
  for (const auto& [service, items] : store->contents()) {
    for (const auto& item : items) EXPECT_FALSE(item.account.value_or("").starts_with(gone)) << *item.account;
  }
  EXPECT_EQ(run(vault->pending(other)).size(), 1u);
  EXPECT_EQ(run(vault->completed(other)).size(), 1u);
}

TEST_F(DisconnectTest, ARepeatAfterSuccessRemovesNothingMore) {
  run(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt));
  run(connection->disconnectCurrentDevice());
  const int writes = store->writeCount();
  EXPECT_EQ(outcome(connection->disconnectCurrentDevice()), "ok");
  EXPECT_EQ(store->writeCount(), writes);
  EXPECT_EQ(restore(), nullptr);
}

}  // namespace
}  // namespace kw::testing
