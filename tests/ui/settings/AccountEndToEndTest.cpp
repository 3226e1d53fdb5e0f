// The account and devices pane in the kelwick program itself, against the
// fake backend's demo scenario, on a display of the test's own inside a
// private D-Bus session: the AI source, the connection sheet with its
// confirmation, what reached the backend, and the routes row. The
// interface is Chinese.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSON.h"
#include "tests/app/kelwick/testing/BoundProfile.h"
#include "tests/app/kelwick/testing/KelwickEndToEnd.h"
#include "tests/fakebackend/FakeActivityPlane.h"
#include "tests/support/files/TemporaryFolder.h"

namespace {

using kw::JSONValue;

class AccountEndToEnd : public kwtest::KelwickEndToEnd {
 protected:
  std::unique_ptr<kwtest::ProgramRun> launch() {
    return start({}, KW_RUNTIME_DIR, {"KELWICK_UI_PROBE=" + probe.string(), "LANGUAGE=zh_CN", "LANG=zh_CN.UTF-8"});
  }
  static bool enabled(const JSONValue& item) { return item.flag("enabled", false); }
  bool clickWhenShown(const std::string& name, const std::function<bool(const JSONValue&)>& ready = {}) {
    const auto item = probed(name, ready);
    return item && clickCentre(*item);
  }
  // The model configurations the backend was sent, in order.
  std::vector<JSONValue> modelBodies(kwtest::BoundProfile& bound) {
    std::vector<JSONValue> bodies;
    bound.backend().withActivity([&](kw::fake::FakeActivityPlane& plane) {
      for (const std::string& body : plane.modelBodies) bodies.push_back(kw::tryParseJSON(body).value_or(JSONValue()));
    });
    return bodies;
  }
  static std::function<bool(const JSONValue&)> reads(const std::string& text) {
    return [text](const JSONValue& item) { return item.text("text", "") == text; };
  }
};

TEST_F(AccountEndToEnd, ALocalServerIsSavedThroughTheConfirmationAndAKeyNeverReachesTheLog) {
  kwtest::BoundProfile bound(profile, KW_BACKEND_TOOL_PATH, KW_DEMO_SCENARIO, "", "tok_demo_7c4e19");
  bound.withoutDeliveries();
  auto program = launch();
  ASSERT_TRUE(openSettings()) << "no settings window: " << kw::testing::readFile(probe);
  ASSERT_TRUE(clickWhenShown("native-settings-pane-aiAccount")) << kw::testing::readFile(probe);

  // The demo's provider and model, and the backend's address.
  ASSERT_TRUE(probed("native-ai-provider", reads("OpenAI")).has_value()) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-ai-model", reads("gpt-4o-mini")).has_value());
  // The backend's own address, as the binding keeps it.
  const std::string port = ":" + std::to_string(bound.backend().port());
  const auto showsAddress = [&](const JSONValue& item) { return item.text("text", "").find(port) != std::string::npos; };
  EXPECT_TRUE(probed("native-ai-service-address", showsAddress).has_value()) << kw::testing::readFile(probe);

  // "本地" opens the sheet on Ollama; "保存", then "继续".
  ASSERT_TRUE(clickWhenShown("native-ai-source-local", enabled)) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-model-connection-model", reads("qwen3.5")).has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-model-connection-url", reads("http://localhost:11434/v1")).has_value())
      << kw::testing::readFile(probe);
  const std::size_t before = modelBodies(bound).size();
  // Under load the sheet may still be settling when the first press lands.
  std::optional<JSONValue> proceed;
  for (int press = 0; press < 3 && !proceed; ++press) {
    ASSERT_TRUE(clickWhenShown("native-model-connection-save", enabled)) << kw::testing::readFile(probe);
    proceed = probed("native-model-connection-continue", {}, 5000);
  }
  ASSERT_TRUE(proceed && clickCentre(*proceed)) << kw::testing::readFile(probe);
  ASSERT_TRUE(probed("native-ai-provider", reads("Ollama")).has_value()) << kw::testing::readFile(probe);
  std::vector<JSONValue> bodies = modelBodies(bound);
  ASSERT_EQ(bodies.size(), before + 1);
  EXPECT_EQ(bodies.back().text("provider", ""), "ollama");
  EXPECT_EQ(bodies.back().text("model", ""), "qwen3.5");
  EXPECT_EQ(bodies.back().text("baseURL", ""), "http://localhost:11434/v1");
  EXPECT_EQ(bodies.back().find("apiKey"), nullptr) << "no key was typed";
  EXPECT_TRUE(probed("native-ai-service-address", showsAddress).has_value());

  // A key typed and saved with Return, through the confirmation: it
  // reaches the backend once and never the log.
  const std::string key = "sk-e2e-4b1d9c0e7f2a";
  ASSERT_TRUE(clickWhenShown("native-ai-edit-connection", enabled)) << kw::testing::readFile(probe);
  ASSERT_TRUE(clickWhenShown("native-model-connection-key")) << kw::testing::readFile(probe);
  ASSERT_TRUE(xdotool({"type", key}));
  ASSERT_TRUE(probed("native-model-connection-save", enabled).has_value());
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(probed("native-model-connection-confirmation").has_value()) << kw::testing::readFile(probe);
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(probeShows([](const std::vector<JSONValue>& items) {
                return named(items, "native-model-connection") == nullptr;
              }).has_value())
      << "the sheet stayed: " << kw::testing::readFile(probe);
  bodies = modelBodies(bound);
  ASSERT_EQ(bodies.size(), before + 2);
  EXPECT_EQ(bodies.back().text("apiKey", ""), key);
  bool held = false;
  bound.backend().withActivity([&](kw::fake::FakeActivityPlane& plane) { held = plane.providerKeys["ollama"]; });
  EXPECT_TRUE(held);

  // "按任务指定模型" opens the routing sheet.
  ASSERT_TRUE(clickWhenShown("native-settings-routes-link", enabled)) << kw::testing::readFile(probe);
  EXPECT_TRUE(probed("native-model-routing").has_value()) << kw::testing::readFile(probe);

  program.reset();
  const std::filesystem::path log = profile / "logs" / "debug.log";
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(kw::testing::readFile(log).find(key), std::string::npos) << "the key reached debug.log";
  EXPECT_EQ(kw::testing::readFile(probe).find(key), std::string::npos) << "the key reached the UI probe";
}

}  // namespace
