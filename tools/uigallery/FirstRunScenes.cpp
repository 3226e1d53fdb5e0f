#include "tools/uigallery/FirstRunScenes.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <chrono>
#include <set>
#include <vector>

#include "support/async/ManualExecutor.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

OnboardingView view(OnboardingView::Chapter chapter) {
  OnboardingView v;
  v.generation = "g";
  v.revision = 1;
  v.chapter = chapter;
  return v;
}

// A bound profile in its onboarding: both questions asked when `asking`.
void onboarding(NativeFirstRunReading& s, bool address, bool occupation) {
  s.isConnected = true;
  s.onboardingState = view(OnboardingView::Chapter::trust);
  s.backendCapabilities = std::set<std::string>{"onboarding.address", "onboarding.occupation"};
  s.onboardingAddress =
      address ? OnboardingAddressView::Status::unanswered : OnboardingAddressView::Status::answered;
  s.onboardingOccupation =
      occupation ? OnboardingOccupationView::Status::unanswered : OnboardingOccupationView::Status::answered;
  // The desktop reports the screen as readable unless a scene says not.
  s.permissions = JSONValue(JSONValue::Object{{"screen", JSONValue(true)}});
}

// Moves virtual time on in small steps until the page's pose is `pose`.
void until(QObject& page, ManualExecutor& executor, const char* pose) {
  for (int step = 0; step < 400 && page.property("pose").toString() != QLatin1String(pose); ++step) {
    executor.advance(10ms);
    executor.runUntilIdle();
  }
}

}  // namespace

const std::vector<FirstRunGalleryScene>& firstRunGalleryScenes() {
  static const std::vector<FirstRunGalleryScene> scenes = {
      {"meeting", "meeting", 480, 780, [](NativeFirstRunReading& s) { s.showsFirstRunMeeting = true; }, {}},
      {"onboarding-about", "onboarding", 480, 780, [](NativeFirstRunReading& s) { onboarding(s, true, true); }, {}},
      {"onboarding-recording", "onboarding", 480, 780, [](NativeFirstRunReading& s) { onboarding(s, false, false); },
       {}},
      {"onboarding-permission", "onboarding", 480, 780,
       [](NativeFirstRunReading& s) {
         onboarding(s, false, false);
         s.permissions = JSONValue(JSONValue::Object{{"screen", JSONValue(false)}});
       },
       [](QObject& page, ManualExecutor& executor) {
         QMetaObject::invokeMethod(&page, "pressPrimary");
         until(page, executor, "permission");
       }},
      // The move-in runs and the welcome has not come yet.
      {"onboarding-done-waiting", "onboarding", 480, 780,
       [](NativeFirstRunReading& s) { onboarding(s, false, false); },
       [](QObject& page, ManualExecutor& executor) {
         QMetaObject::invokeMethod(&page, "pressQuiet");
         until(page, executor, "done");
       }},
      {"onboarding-done-welcome", "onboarding", 480, 780,
       [](NativeFirstRunReading& s) {
         onboarding(s, false, false);
         // The line the backend writes in the language the client asks in.
         const std::string& language = NativeLanguage::shared().identifier();
         const char* line = language == "en-US"   ? "I've moved in. I'll be right here with you from now on."
                            : language == "ja-JP" ? "引っ越してきたよ。これからはここでそばにいるね。"
                                                  : "我搬进来啦。以后我就在这儿陪着你。";
         s.onboardingState->welcome = OnboardingView::Welcome{"w1", line, std::nullopt, true};
         s.onboardingWelcome = s.onboardingState->welcome;
       },
       // The store has recorded the welcome as seen: the button is free.
       [](QObject&, ManualExecutor& executor) {
         executor.advance(200ms);
         executor.runUntilIdle();
       }},
      {"onboarding-error", "onboarding", 480, 780,
       [](NativeFirstRunReading& s) {
         onboarding(s, false, false);
         s.error = "onboarding_backend_unready";
       },
       {}},
      // A narrow page: the chips wrap; three chosen, "other" with its text.
      {"chips-narrow", "onboarding", 320, 780, [](NativeFirstRunReading& s) { onboarding(s, false, true); },
       [](QObject& page, ManualExecutor& executor) {
         for (const char* key : {"art_design", "coding", "other"}) {
           QMetaObject::invokeMethod(&page, "toggleOccupation", Q_ARG(QString, QString::fromLatin1(key)));
         }
         QMetaObject::invokeMethod(&page, "setOther", Q_ARG(QString, QStringLiteral("Bookbinding")));
         executor.runUntilIdle();
       }},
      {"sprites", "sprites", 1120, 420, [](NativeFirstRunReading&) {}, {}},
  };
  return scenes;
}

}  // namespace kw
