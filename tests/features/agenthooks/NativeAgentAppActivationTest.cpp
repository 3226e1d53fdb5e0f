#include "features/agenthooks/NativeAgentAppActivation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/FakeAppActivation.h"

namespace {

TEST(NativeAgentAppActivation, ActivatesARunningApplicationElseLaunchesItsEntryAndRefusesAliases) {
  struct Case {
    const char* name;
    std::string id;
    bool running;
    bool installed;
    std::vector<std::string> activated;
    std::vector<std::string> launched;
  };
  const Case cases[] = {
      {"running", "code.desktop", true, true, {"code.desktop"}, {}},
      {"installed only", "org.gnome.Terminal.desktop", false, true, {}, {"org.gnome.Terminal.desktop"}},
      {"neither", "org.example.Gone.desktop", false, false, {}, {}},
      {"an alias does not map to itself", "vscode", true, true, {}, {}},
      {"an invalid identifier", "code.desktop\n", true, true, {}, {}},
  };
  for (const auto& c : cases) {
    kw::platform::FakeAppActivation desktop;
    if (c.running) desktop.running.insert(c.id);
    if (c.installed) desktop.installed.insert(c.id);
    kw::NativeAgentAppActivation::open(desktop, c.id);
    EXPECT_EQ(desktop.activated, c.activated) << c.name;
    EXPECT_EQ(desktop.launched, c.launched) << c.name;
  }
}

}  // namespace
