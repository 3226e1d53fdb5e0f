#include "features/sensing/NativeForegroundIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using kw::NativeForegroundFact;
using kw::NativeForegroundIdentity;
using kw::platform::WindowFacts;

WindowFacts window(std::uint32_t id, std::int32_t pid, std::vector<std::string> ids, std::optional<std::string> title,
                   bool overrideRedirect = false) {
  WindowFacts facts;
  facts.id = id;
  facts.client = id + 1000;
  facts.mapState = WindowFacts::MapState::viewable;
  facts.overrideRedirect = overrideRedirect;
  facts.ownerPID = pid;
  facts.applicationIDs = std::move(ids);
  facts.title = std::move(title);
  return facts;
}

NativeForegroundFact::Identity app(std::string name, std::string id, std::optional<std::string> title) {
  return NativeForegroundFact::Application{std::move(name), std::move(id), std::move(title)};
}

TEST(NativeForegroundIdentity, NamesTheActiveWindowsOwner) {
  NativeCapturePrivacy privacy;
  privacy.bundleIDs = {"keepassxc"};
  privacy.titleMarkers = {"private browsing"};
  auto exe = [](std::int32_t pid) -> std::optional<std::string> {
    return pid == 7 ? std::optional<std::string>("evince-bin") : std::nullopt;
  };
  // Bottom to top: the viewer's document window, then its popup menu above.
  const std::vector<WindowFacts> viewer{window(1, 7, {"evince", "Evince"}, "Report - ~/reports/plan.pdf"),
                                        window(2, 7, {"evince", "Evince"}, "menu", true)};
  struct Case {
    const char* why;
    std::vector<WindowFacts> stack;
    std::optional<std::uint32_t> active;
    std::optional<NativeForegroundFact::Identity> expected;
  };
  const Case cases[] = {
      {"no active window", viewer, std::nullopt, std::nullopt},
      {"WM_CLASS names, redacted title", viewer, 1001u, app("Evince", "Evince", "Report - plan.pdf")},
      {"GTK id before the class",
       {window(3, 9, {"gnome-text-editor", "Gnome-text-editor", "org.gnome.TextEditor"}, "notes")},
       1003u,
       app("Gnome-text-editor", "org.gnome.TextEditor", "notes")},
      {"excluded application", {window(4, 11, {"keepassxc", "KeePassXC"}, "Passwords")}, 1004u,
       NativeForegroundFact::Excluded{}},
      {"private window", {window(5, 12, {"firefox", "Firefox"}, "Mozilla Firefox Private Browsing")}, 1005u,
       NativeForegroundFact::Excluded{}},
      {"no class: the executable", {window(6, 7, {}, std::nullopt)}, 1006u, app("evince-bin", "evince-bin", std::nullopt)},
      {"nothing known", {window(8, 99, {}, "  ")}, 1008u, app("unknown", "unknown", std::nullopt)},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeForegroundIdentity::of(privacy, c.active, c.stack, exe), c.expected) << c.why;
}

TEST(NativeForegroundIdentity, ExecutableOfThisProcess) {
  const auto name = NativeForegroundIdentity::procExecutableName(static_cast<std::int32_t>(::getpid()));
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "kw_sensing_tests");
  EXPECT_FALSE(NativeForegroundIdentity::procExecutableName(-1));
}

}  // namespace
