#include "app/firstrun/NativeOfficialSignInModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"
#include "tests/store/testing/FakeConnectionStore.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::FakeConnectionStore;

struct SignIn {
  ManualExecutor executor;
  FakeConnectionStore store;
  std::unique_ptr<NativeOfficialSignInModel> card;

  explicit SignIn(bool firstRun = true, JSONValue cloud = JSONValue::object({{"session", "signedOut"}})) {
    store.state.officialEndpoint = true;
    store.state.officialIntegration = true;
    store.state.cloud = std::move(cloud);
    card = std::make_unique<NativeOfficialSignInModel>(store, executor, firstRun);
  }
  void setSession(const std::string& session, std::optional<std::string> email = std::nullopt) {
    store.change([&](NativeConnectionReading& s) {
      JSONValue::Object cloud{{"session", JSONValue(session)}};
      if (email) cloud.emplace("email", JSONValue(*email));
      s.cloud = JSONValue(std::move(cloud));
    });
  }
};

TEST(NativeOfficialSignInModelTest, ButtonStateOfTheEmailForm) {
  NativeLocalization::setLanguage("en-US");
  struct Case {
    const char* name;
    std::string session;
    std::string email, otp;
    bool enabled;
    std::string title;
    bool showsCode;
  };
  const std::vector<Case> cases = {
      {"one letter and @", "signedOut", "a@", "", true, "Send code", false},
      {"no @", "signedOut", "someone.example", "", false, "Send code", false},
      {"empty address", "signedOut", "", "", false, "Send code", false},
      {"code requested elsewhere, empty code", "signingIn", "a@b", "", false, "Confirm sign-in", true},
      {"code of spaces", "signingIn", "a@b", "   ", true, "Confirm sign-in", true},
      {"signed in", "signedIn", "", "", true, "Send code", false},
      {"session of another kind", "", "x", "", false, "Send code", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignIn t;
    t.setSession(c.session);
    t.card->setEmail(c.email);
    t.card->setOtp(c.otp);
    EXPECT_EQ(t.card->primaryEnabled(), c.enabled);
    EXPECT_EQ(t.card->title(), c.title);
    EXPECT_EQ(t.card->showsCode(), c.showsCode);
    EXPECT_TRUE(t.card->hasCard());
  }
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeOfficialSignInModelTest, StartThenConfirmThenConnectAsTyped) {
  NativeLocalization::setLanguage("ja-JP");
  SignIn t;
  t.card->appear();
  t.card->setEmail(" Mixed@Example.com ");
  t.card->pressSubmit();
  // A second press while the first runs stops at the guard.
  t.executor.runUntilIdle();
  EXPECT_TRUE(t.card->submitting());
  EXPECT_FALSE(t.card->primaryEnabled());
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_TRUE(t.card->sent());
  EXPECT_TRUE(t.card->showsCode());
  EXPECT_FALSE(t.card->submitting());

  t.card->setOtp(" 1234 ");
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_EQ(t.card->otp(), "");
  EXPECT_TRUE(t.card->showsCode()) << "the code field stays, empty";

  // Signed in: the card connects by itself; the title keeps "confirm", the
  // empty code does not matter, and the button connects again.
  t.setSession("signedIn", "Mixed@Example.com");
  t.executor.advance(1s);
  EXPECT_EQ(t.card->title(), L("确认登录"));
  EXPECT_TRUE(t.card->primaryEnabled());
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_EQ(t.store.log, (std::vector<std::string>{
                             "clear error",
                             R"(cloud.start {"email":" Mixed@Example.com ","locale":"ja-JP"})",
                             "clear error",
                             R"(cloud.confirm {"email":" Mixed@Example.com ","otp":" 1234 "})",
                             "clear error",
                             "cloud.connect {}",
                             "clear error",
                             "cloud.connect {}",
                         }));
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeOfficialSignInModelTest, FailedCommandsKeepWhatWasTyped) {
  SignIn t(false);
  t.card->appear();
  t.store.failures["cloud.start"] = std::make_exception_ptr(NativeError("official_account_unavailable"));
  t.card->setEmail("me@example.com");
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_FALSE(t.card->sent());
  EXPECT_FALSE(t.card->showsCode());
  EXPECT_EQ(t.card->email(), "me@example.com");
  EXPECT_EQ(t.store.log.back(), "show error perform.cloud.start");

  t.store.failures.erase("cloud.start");
  t.store.failures["cloud.confirm"] = std::make_exception_ptr(NativeError("official_account_unavailable"));
  t.card->pressSubmit();
  t.executor.advance(1s);
  ASSERT_TRUE(t.card->sent());
  t.card->setOtp("000111");
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_EQ(t.card->otp(), "000111");
  EXPECT_EQ(t.card->email(), "me@example.com");
  EXPECT_EQ(t.store.log.back(), "show error perform.cloud.confirm");
}

TEST(NativeOfficialSignInModelTest, SteamFormRefreshesThenConnects) {
  NativeLocalization::setLanguage("en-US");
  SignIn t;
  t.store.state.steamSignIn = true;
  t.card->appear();
  EXPECT_FALSE(t.card->hasCard());
  EXPECT_TRUE(t.card->primaryEnabled()) << "no field needs filling";
  EXPECT_EQ(t.card->title(), "Sign in with Steam");
  EXPECT_EQ(NativeOfficialSignInModel::steamNote(), "Once you sign in, I'll connect on my own.");
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_EQ(t.store.log, (std::vector<std::string>{"clear error", "cloud.refresh {}", "cloud.connect {}"}));

  t.store.log.clear();
  t.store.failures["cloud.refresh"] = std::make_exception_ptr(NativeError("steam_unavailable"));
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_EQ(t.store.log, (std::vector<std::string>{"clear error", "cloud.refresh {}", "show error perform.cloud.refresh"}));
  NativeLocalization::setLanguage("zh-CN");
}

TEST(NativeOfficialSignInModelTest, FirstRunCardConnectsByItselfOnceSignedInUnlessAnErrorShows) {
  // Already signed in when shown, no error: it connects without a click.
  {
    SignIn t(true, JSONValue::object({{"session", "signedIn"}}));
    t.card->appear();
    t.executor.advance(1s);
    EXPECT_EQ(t.store.count("cloud.connect"), 1);
  }
  // With an error it waits for the retry.
  {
    SignIn t(true, JSONValue::object({{"session", "signedIn"}}));
    t.store.state.error = "official_connection_unavailable";
    t.card->appear();
    t.executor.advance(1s);
    EXPECT_EQ(t.store.count("cloud.connect"), 0);
    EXPECT_TRUE(t.card->errorLine());
    t.card->pressSubmit();
    t.executor.advance(1s);
    EXPECT_EQ(t.store.log, (std::vector<std::string>{"clear error", "cloud.connect {}"}));
  }
  // Becoming signed in while shown (a sign-in elsewhere) connects too; the plain card never does.
  for (bool firstRun : {true, false}) {
    SCOPED_TRACE(firstRun ? "first run" : "plain");
    SignIn t(firstRun);
    t.card->appear();
    t.executor.advance(1s);
    t.setSession("signedIn");
    t.executor.advance(1s);
    EXPECT_EQ(t.store.count("cloud.connect"), firstRun ? 1 : 0);
  }
}

TEST(NativeOfficialSignInModelTest, FirstRunCardWithAnInactiveProfilePreparesItOnlyAfterAnError) {
  SignIn t(true, JSONValue::object({{"session", "signedIn"}}));
  t.store.state.inactiveProfile = true;
  t.card->appear();
  t.executor.advance(1s);
  // The connect step prepares the profile; the card waits, busy.
  EXPECT_TRUE(t.card->busy());
  EXPECT_TRUE(t.store.log.empty());
  t.store.change([](NativeConnectionReading& s) { s.error = "backend_unreachable"; });
  EXPECT_FALSE(t.card->busy());
  t.card->pressSubmit();
  t.executor.advance(1s);
  EXPECT_EQ(t.store.log, (std::vector<std::string>{"clear error", "prepare"}));
  // The plain card does not wait for the connect step.
  SignIn plain(false, JSONValue::object({{"session", "signedIn"}}));
  plain.store.state.inactiveProfile = true;
  EXPECT_FALSE(plain.card->busy());
}

TEST(NativeOfficialSignInModelTest, PlainShapeAndPrefill) {
  NativeLocalization::setLanguage("en-US");
  SignIn t(false, JSONValue::object({{"session", "signedIn"}}));
  EXPECT_EQ(t.card->signedInText(), "Signed in");
  t.setSession("signedIn", "me@example.com");
  EXPECT_EQ(t.card->signedInText(), "me@example.com");
  // Its connect button skips the submit and its guard.
  t.card->pressConnect();
  t.card->pressConnect();
  t.executor.advance(1s);
  EXPECT_EQ(t.store.log, (std::vector<std::string>{"cloud.connect {}", "cloud.connect {}"}));
  t.store.state.starting = true;
  EXPECT_FALSE(t.card->connectEnabled());
  t.store.state.starting = false;

  // "Send code" is the plain variant; the confirm step is prominent.
  t.setSession("signedOut");
  EXPECT_FALSE(t.card->plainButtonProminent());
  t.setSession("signingIn");
  EXPECT_TRUE(t.card->plainButtonProminent());

  // Each time the card comes on screen the address is the account's, or empty.
  t.card->setEmail("typed@example.com");
  t.card->appear();
  EXPECT_EQ(t.card->email(), "");
  t.setSession("signingIn", "me@example.com");
  t.card->disappear();
  t.card->setEmail("typed@example.com");
  t.card->appear();
  EXPECT_EQ(t.card->email(), "me@example.com");
  NativeLocalization::setLanguage("zh-CN");
}

}  // namespace
}  // namespace kw
