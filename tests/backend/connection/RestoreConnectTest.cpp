#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/backend/connection/ConnectionFixture.h"

namespace kw::testing {
namespace {

TEST_F(ConnectionTest, RestoreByWhatTheProfileHolds) {
  // Nothing stored: not bound, and nothing asked.
  EXPECT_EQ(restore(), nullptr);
  EXPECT_TRUE(backend.requests().empty());

  // A file without a session token: nothing asked either.
  writeBinding(binding());
  EXPECT_EQ(outcome(connection->restore(configuration, std::nullopt)), "session_missing");
  EXPECT_TRUE(backend.requests().empty());

  // File and token: one handshake against the saved binding.
  run(vault->saveSession(binding(), account().tokens.front()));
  NativeBackendConnection::Session session = restore();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->binding(), binding());
  EXPECT_EQ(session->capabilities(), std::set<std::string>{"memory.v2"});
  EXPECT_EQ(session->activityJournal().get(), static_cast<ActivityOperationJournal*>(vault.get()));
  EXPECT_EQ(routes(), std::vector<std::string>{"GET v1/session"});

  // The backend moved to another generation: the saved binding is stale.
  fake::FakeAccount moved = account();
  moved.generation = "gen_2";
  backend.setAccount(moved);
  EXPECT_EQ(outcome(connection->restore(configuration, std::nullopt)), "binding_mismatch");
}

TEST_F(ConnectionTest, RecoveryFromACredentialWithoutAFile) {
  run(vault->saveConnectionCredential(credential()));
  makeInactive(account().profile);
  EXPECT_EQ(restore(), nullptr);
  EXPECT_FALSE(bindingExists());
  EXPECT_FALSE(run(vault->session(binding())));

  fake::FakeAccount active = account();
  active.active = true;
  backend.setAccount(active);
  backend.clearRequests();
  NativeBackendConnection::Session session = restore();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(routes(), std::vector<std::string>{"GET v1/session"});
  EXPECT_EQ(mode(bindingPath()), 0600u);
  EXPECT_EQ(mode(folder / "native-client"), 0700u);
  EXPECT_EQ(run(vault->session(binding())), account().tokens.front());
  EXPECT_EQ(BackendBinding::fromJSON(parseJSON(readFile(bindingPath()))), binding());
}

TEST_F(ConnectionTest, TheGateOfTheBindingFile) {
  run(vault->saveSession(binding(), account().tokens.front()));
  const std::string json = writeJSON(binding().json());
  // A file that cannot be used stops every restore until the user acts, so
  // the text shown names it, says what is wrong and what to do.
  const auto damaged = [](const std::string& where) {
    return "native-client/backend-binding.json is damaged (" + where + "): fix or remove it";
  };
  const std::string notAFile = "native-client/backend-binding.json is a link or not a regular file: remove it";
  struct Row {
    std::string name;
    std::function<void()> make;
    std::string expected;
    std::string shown;  // checked when not empty
  };
  const std::filesystem::path other = folder / "elsewhere.json";
  const std::vector<Row> rows = {
      {"16,384 bytes", [&] { writeFile(bindingPath(), json + std::string(16384 - json.size(), ' ')); }, "ok", ""},
      {"16,385 bytes", [&] { writeFile(bindingPath(), json + std::string(16385 - json.size(), ' ')); },
       "invalid_saved_binding", damaged("larger than 16384 bytes")},
      {"a folder", [&] { std::filesystem::create_directory(bindingPath()); }, "invalid_saved_binding", notAFile},
      {"a symbolic link",
       [&] {
         writeFile(other, json);
         std::filesystem::create_symlink(other, bindingPath());
       },
       "invalid_saved_binding", notAFile},
      {"no generation",
       [&] {
         JSONValue::Object fields = binding().json().dictionary();
         fields.erase("generation");
         writeFile(bindingPath(), writeJSON(JSONValue(fields)));
       },
       "invalid_saved_binding", damaged(R"("generation" is missing)")},
      {"cut short", [&] { writeFile(bindingPath(), json.substr(0, 20)); }, "invalid_saved_binding",
       damaged("line 1, column 21")},
      {"an endpoint that is no URL",
       [&] {
         JSONValue::Object fields = binding().json().dictionary();
         fields.insert_or_assign("endpoint", JSONValue("not a url"));
         writeFile(bindingPath(), writeJSON(JSONValue(fields)));
       },
       "invalid_saved_binding", damaged(R"("endpoint" is not valid)")},
      {"identifiers broken",
       [&] {
         BackendBinding broken = binding();
         broken.generation = "gen.1";
         writeFile(bindingPath(), writeJSON(broken.json()));
       },
       "invalid_binding", ""},
      {"other valid identifiers",
       [&] {
         BackendBinding edited = binding();
         edited.deviceID = "dev_edited";
         writeFile(bindingPath(), writeJSON(edited.json()));
       },
       "session_missing", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(bindingPath());
    std::filesystem::create_directories(folder / "native-client");
    row.make();
    backend.clearRequests();
    const auto [code, shown] = failure(connection->restore(configuration, std::nullopt));
    EXPECT_EQ(code, row.expected);
    if (!row.shown.empty()) {
      EXPECT_EQ(shown, row.shown);
    }
    // Only a file that passes the gate and finds its token reaches the backend.
    EXPECT_EQ(backend.requests().size(), row.expected == "ok" ? 1u : 0u);
    // A refused file is left for the user or a disconnection to replace.
    EXPECT_TRUE(bindingExists());
  }
}

TEST_F(ConnectionTest, ConnectBindsAndAnotherCredentialIsRefusedAfterTheHandshake) {
  NativeBackendConnection::Session session =
      run(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(mode(bindingPath()), 0600u);
  EXPECT_EQ(run(vault->connectionCredential()), credential());
  EXPECT_EQ(run(vault->session(binding())), account().tokens.front());

  // The same credential again: rewritten, and fine.
  std::filesystem::remove(bindingPath());
  EXPECT_EQ(outcome(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt)),
            "ok");
  EXPECT_TRUE(bindingExists());

  // Another device's token: the handshake runs, the vault refuses, and
  // nothing new is stored.
  fake::FakeAccount other = account();
  other.deviceId = "dev_other";
  other.generation = "gen_other";
  other.tokens = {"tok_other"};
  backend.setAccount(other);
  std::filesystem::remove(bindingPath());
  backend.clearRequests();
  EXPECT_EQ(outcome(connection->connect(backend.endpoint(), "tok_other", configuration, std::nullopt)),
            "connection_already_configured");
  EXPECT_EQ(routes(), std::vector<std::string>{"GET v1/session"});
  EXPECT_FALSE(bindingExists());
  EXPECT_EQ(run(vault->connectionCredential())->deviceID, "dev_fake");
}

TEST_F(ConnectionTest, ControlClientOfTheStoredCredential) {
  EXPECT_EQ(run(connection->control(configuration, std::nullopt)), nullptr);
  run(vault->saveConnectionCredential(credential()));
  auto control = run(connection->control(configuration, std::nullopt));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->credential(), credential());
}

TEST_F(ConnectionTest, ControlClientOfABackendClientsOwnBinding) {
  NativeBackendConnection::Session session =
      run(connection->connect(backend.endpoint(), account().tokens.front(), configuration, std::nullopt));
  auto control = BackendControlClient::control(*session->client());
  EXPECT_EQ(control->credential(), credential());
  EXPECT_TRUE(run(control->session()).isActive());
}

}  // namespace
}  // namespace kw::testing
