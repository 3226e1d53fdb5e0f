#include "app/firstrun/NativeBackendInvitation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "app/firstrun/NativeDeviceLabel.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

const std::string id22 = "Ab0_-cdefghijklmnopqrs";

std::string invitationJSON(const std::string& endpoint, const std::string& id = id22,
                           const std::string& code = "01234567", const std::string& extra = "") {
  return R"({"endpoint":")" + endpoint + R"(","challengeId":")" + id + R"(","code":")" + code + "\"" + extra + "}";
}

const std::string good = invitationJSON("https://pair.example.net:8443/base");

TEST(NativeBackendInvitationTest, ReadsOnlyAnExactInvitationAloneOrInAnOperatorLine) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"the object alone", good, true},
      {"blanks and line breaks around it", " \n\t" + good + "\r\n  ", true},
      {"a fourth key", invitationJSON("https://pair.example.net", id22, "01234567", R"(,"note":"x")"), false},
      {"a key missing", R"({"endpoint":"https://pair.example.net","challengeId":")" + id22 + "\"}", false},
      {"a number for the code", R"({"endpoint":"https://pair.example.net","challengeId":")" + id22 + R"(","code":1234567})",
       false},
      {"text after the JSON", good + " thanks!", false},
      {"a second object after it", good + good, false},
      {"operator line", R"({"type":"invitation","invitation":)" + good + "}", true},
      {"operator line with more keys", R"({"expires":"soon","type":"invitation","invitation":)" + good + R"(,"v":[1]})",
       true},
      {"operator line, capital type", R"({"type":"Invitation","invitation":)" + good + "}", false},
      {"operator line without type", R"({"invitation":)" + good + "}", false},
      {"operator line, four-key invitation",
       R"({"type":"invitation","invitation":)" + invitationJSON("https://h.example", id22, "01234567", R"(,"x":1)") +
           "}",
       false},
      {"operator line, three-key invitation missing one",
       R"({"type":"invitation","invitation":{"endpoint":"https://h.example","code":"01234567"}})", false},
      {"http on 127.0.0.1", invitationJSON("http://127.0.0.1:8787"), true},
      {"http on localhost", invitationJSON("http://localhost:8787"), true},
      {"http on [::1]", invitationJSON("http://[::1]:8787"), true},
      {"http on another host", invitationJSON("http://pair.example.net"), false},
      {"http on a private address", invitationJSON("http://192.168.1.2"), false},
      {"a query", invitationJSON("https://pair.example.net/?a=1"), false},
      {"a fragment", invitationJSON("https://pair.example.net/#top"), false},
      {"a user", invitationJSON("https://me@pair.example.net"), false},
      {"a user and password", invitationJSON("https://me:pw@pair.example.net"), false},
      {"no URL", invitationJSON("pair.example.net"), false},
      {"id of 21", invitationJSON("https://h.example", id22.substr(1)), false},
      {"id of 23", invitationJSON("https://h.example", id22 + "x"), false},
      {"id with a dot", invitationJSON("https://h.example", "Ab0_-cdefghijklmnopq.s"), false},
      {"id with a plus", invitationJSON("https://h.example", "Ab0_-cdefghijklmnopq+s"), false},
      {"code of 7", invitationJSON("https://h.example", id22, "0123456"), false},
      {"code of 9", invitationJSON("https://h.example", id22, "012345678"), false},
      {"code with a space", invitationJSON("https://h.example", id22, "0123 567"), false},
      {"a JSON array", "[" + good + "]", false},
      {"plain words", "pair me please", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PairingInvitation> invitation = nativeBackendInvitation(c.text);
    EXPECT_EQ(invitation.has_value(), c.accepted);
    if (invitation) {
      EXPECT_EQ(invitation->challengeId, id22);
      EXPECT_EQ(invitation->code, "01234567");
    }
  }
}

TEST(NativeBackendInvitationTest, TextOverEightKibibytesIsNeverReadAndShowsTheNotice) {
  // Blanks around a valid invitation are allowed, so only the length decides.
  std::string atLimit = good + std::string(nativeBackendInvitationLimit - good.size(), ' ');
  ASSERT_EQ(atLimit.size(), nativeBackendInvitationLimit);
  EXPECT_TRUE(nativeBackendInvitation(atLimit));
  EXPECT_FALSE(nativeBackendInvitation(atLimit + " "));

  NativeBackendInvitationField field;
  field.setText(atLimit + " ");
  EXPECT_FALSE(field.invitation());
  EXPECT_TRUE(field.invalid());
  // Even a long run of blanks is not looked into.
  field.setText(std::string(nativeBackendInvitationLimit + 1, ' '));
  EXPECT_TRUE(field.invalid());
}

TEST(NativeBackendInvitationTest, FieldShowsTheNoticeOnlyForNonBlankText) {
  struct Case {
    std::string text;
    bool invalid;
    bool parsed;
  };
  const std::vector<Case> cases = {
      {"", false, false}, {" \n\t ", false, false}, {"{", true, false}, {good, false, true}, {good + "x", true, false}};
  NativeBackendInvitationField field;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    field.setText(c.text);
    EXPECT_EQ(field.invalid(), c.invalid);
    EXPECT_EQ(field.invitation().has_value(), c.parsed);
  }
}

TEST(NativeBackendInvitationTest, HostIsShownWithoutSchemePortOrPath) {
  struct Case {
    std::string endpoint;
    std::string host;
  };
  const std::vector<Case> cases = {
      {"https://pair.example.net:8443/base/path", "pair.example.net"},
      {"http://127.0.0.1:8787", "127.0.0.1"},
      {"http://[::1]:8787/", "::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    const std::optional<PairingInvitation> invitation = nativeBackendInvitation(invitationJSON(c.endpoint));
    ASSERT_TRUE(invitation);
    EXPECT_EQ(nativeBackendInvitationHost(*invitation), c.host);
  }
}

TEST(NativeDeviceLabelTest, PrettyHostnameThenHostNameThenLinux) {
  struct Case {
    std::string file;
    std::string pretty;
  };
  const std::vector<Case> cases = {
      {"PRETTY_HOSTNAME=\"Jo's Laptop\"\nCHASSIS=laptop\n", "Jo's Laptop"},
      {"# note\nPRETTY_HOSTNAME='Studio \"A\"'\n", "Studio \"A\""},
      {"PRETTY_HOSTNAME=Plain\\ Name", "Plain Name"},
      {"PRETTY_HOSTNAME=\"old\"\nPRETTY_HOSTNAME=\"new\"", "new"},
      {"PRETTY_HOSTNAME=\"  \"\n", ""},
      {"XPRETTY_HOSTNAME=no\nCHASSIS=desktop\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(nativePrettyHostname(c.file), c.pretty);
  }

  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  const std::string hostName = name[0] != '\0' ? name : "Linux";
  kw::testing::TemporaryFolder folder;
  const std::filesystem::path info = folder.path() / "machine-info";
  EXPECT_EQ(nativeDeviceLabel(info), hostName);
  std::ofstream(info) << "PRETTY_HOSTNAME=\"\"\n";
  EXPECT_EQ(nativeDeviceLabel(info), hostName);
  std::ofstream(info) << "PRETTY_HOSTNAME=\"Kitchen Mac\"\n";
  EXPECT_EQ(nativeDeviceLabel(info), "Kitchen Mac");
}

}  // namespace
}  // namespace kw
