#include "tools/uigallery/ConnectCardScenes.h"

#include <QString>
#include <chrono>

#include "support/async/ManualExecutor.h"
#include "ui/firstrun/SignInObjects.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

void email(NativeConnectionReading&) {}
void steam(NativeConnectionReading& s) { s.steamSignIn = true; }
void pending(NativeConnectionReading& s) {
  s.inactiveProfile = true;
  s.pendingProfileImport =
      JSONValue(JSONValue::Object{{"migrationId", JSONValue(std::string("mig_01JH7Q4ZC6W2B8K3N5R9T0VXYA"))}});
}

// A code was asked for: the card shows the code field with an address.
void code(NativeOfficialSignInState& signIn, ManualExecutor& executor) {
  signIn.setEmail(QStringLiteral("mira@example.com"));
  signIn.pressSubmit();
  executor.advance(200ms);
  executor.runUntilIdle();
}

void typed(NativeOfficialSignInState& signIn, ManualExecutor& executor) {
  signIn.setEmail(QStringLiteral("mira@example.com"));
  executor.runUntilIdle();
}

void awaiting(NativeConnectionReading& s) { s.pendingPairingID = "req_01JH7Q4ZC6W2B8K3N5R9T0VXYA"; }
void legacy(NativeConnectionReading& s) {
  s.inactiveProfile = true;
  s.emptyProfileCreation = true;
  s.zipProfileImport = true;
  s.hasLegacyProfile = true;
  s.legacyProfileKeys = true;
}

void rejected(NativeConnectionReading& s) { s.lastPairingRejection = "配对码不对。核对邀请里的八位数字。"; }

// The connection page's sections, in the order the page chooses them.
void starting(NativeConnectionReading& s) { s.starting = true; }
void keychain(NativeConnectionReading& s) { s.connectionFailureCode = "vault_access_failed"; }
void migration(NativeConnectionReading& s) {
  pending(s);
  s.inactiveProfile = false;
}
void official(NativeConnectionReading& s) {
  s.officialEndpoint = true;
  s.officialIntegration = true;
}
void selfHosted(NativeConnectionReading&) {}
// The migration resumed: the loading row under its section.
void resuming(NativeConnectionReading& s) {
  migration(s);
  s.profileImporting = true;
  s.zipProfileImport = true;
}

constexpr const char* invitation =
    R"({"endpoint":"https://pair.example.org:8443/","challengeId":"chal_01JH7Q4ZC6W2B8K3N","code":"27182818"})";

}  // namespace

const std::vector<ConnectCardGalleryScene>& connectCardGalleryScenes() {
  static const std::vector<ConnectCardGalleryScene> scenes = {
      {"sign-in-email", "sign-in", 480, 780, email, typed, "", ""},
      {"sign-in-code", "sign-in", 480, 780, email, code, "", ""},
      {"sign-in-steam", "sign-in", 480, 780, steam, {}, "", ""},
      {"sign-in-plain-email", "sign-in-plain", 430, 220, email, typed, "", ""},
      {"sign-in-plain-code", "sign-in-plain", 430, 260, email, code, "", ""},
      {"sign-in-plain-steam", "sign-in-plain", 430, 160, steam, {}, "", ""},
      {"pending-import", "pending-import", 430, 200, pending, {}, "", ""},
      {"dialog-abort", "dialog", 480, 420, email, {}, "", ""},
      {"pairing-empty", "pairing", 480, 780, email, {}, "", ""},
      {"pairing-valid", "pairing", 480, 780, email, {}, invitation, ""},
      {"pairing-invalid", "pairing", 480, 780, email, {}, "kelwick pair please", ""},
      {"pairing-awaiting", "pairing", 480, 780, awaiting, {}, "", ""},
      {"profile-legacy", "pairing", 480, 780, legacy, {}, "", ""},
      {"pairing-rejected", "pairing", 480, 780, rejected, {}, invitation, ""},
      {"dialog-fresh-start", "pairing", 480, 780, legacy, {}, "", "fresh-start"},
      {"dialog-import", "pairing", 480, 780, legacy, {}, "", "import"},
      {"page-starting", "page", 480, 110, starting, {}, "", ""},
      {"page-keychain", "page", 480, 150, keychain, {}, "", ""},
      {"page-migration", "page", 480, 420, migration, {}, "", ""},
      {"page-migration-resuming", "page", 480, 460, resuming, {}, "", ""},
      {"page-official", "page", 480, 200, official, {}, "", ""},
      {"page-self-hosted", "page", 480, 520, selfHosted, {}, invitation, ""},
  };
  return scenes;
}

}  // namespace kw
