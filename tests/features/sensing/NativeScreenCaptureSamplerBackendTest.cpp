#include <gtest/gtest.h>

#include "backend/session/NativeBackendSession.h"
#include "backend/transport/BackendClient.h"
#include "features/sensing/NativeCaptureImage.h"
#include "features/sensing/NativeScreenCaptureSampler.h"
#include "backend/failure/BackendFailure.h"
#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/support/files/TemporaryFolder.h"

// The sampler against the fake backend on loopback: the real session, the
// real routes, the batch stored once per operation id.
namespace {

using kw::NativeScreenCaptureSampler;
using kw::testing::readFile;

class SamplerOverLoopback : public kw::testing::FakeBackendTest {
 protected:
  SamplerOverLoopback() {
    backend.withActivity([](kw::fake::FakeActivityPlane& activity) { activity.captureEnabled = true; });
  }

  std::shared_ptr<kw::NativeBackendSession> session() {
    kw::fake::FakeAccount account = backend.account();
    kw::BackendBinding binding = kw::BackendBinding::make(backend.endpoint(), account.serverId, account.accountId,
                                                          account.deviceId, account.generation);
    auto client = kw::BackendClient::make(binding, account.tokens.front(), nullptr, configuration, "en-US", nullptr);
    return std::make_shared<kw::NativeBackendSession>(client, std::vector<std::string>{}, nullptr, nullptr);
  }

  std::unique_ptr<NativeScreenCaptureSampler> make() {
    auto made = session();
    artifacts = std::make_shared<kw::NativeCaptureArtifactStore>(folder / "artifacts", made->binding());
    return std::make_unique<NativeScreenCaptureSampler>(
        executor, NativeScreenCaptureSampler::Backend::of(made), folder.path(), 15, artifacts, "standard", 7,
        [] { return false; },
        [this]() -> kw::Task<std::shared_ptr<kw::NativeCapturedScreen>> {
          NativeImage image{3, 2, false, std::vector<std::uint8_t>(24, static_cast<std::uint8_t>(40 * screens))};
          auto screen = std::make_shared<kw::NativeCapturedScreen>();
          screen->text = screens == 0 ? "Budget review, card 4111 1111 1111 1111" : "Release notes for the team";
          screen->visualHash = screens == 0 ? "00000000000000ff" : "ff00000000000000";
          screen->blockCount = 2;
          screen->png = nativePNG(image.view());
          ++screens;
          co_return screen;
        });
  }

  std::int64_t now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(executor.clock().wallNow().time_since_epoch())
        .count();
  }

  std::vector<std::string> storedTexts() {
    std::vector<std::string> texts;
    backend.withActivity([&](kw::fake::FakeActivityPlane& activity) {
      for (const auto& [id, batch] : activity.batches) {
        const kw::JSONValue body = kw::parseJSON(batch.body);
        for (const kw::JSONValue& fact : body.list("facts")) {
          const kw::JSONValue* payload = fact["payload"];
          if (payload && (*payload)["text"]) texts.push_back(payload->text("text", ""));
        }
      }
    });
    return texts;
  }

  kw::testing::TemporaryFolder folder;
  std::shared_ptr<kw::NativeCaptureArtifactStore> artifacts;
  int screens = 0;
};

TEST_F(SamplerOverLoopback, TwoChangingStepsMakeOneConfirmedBatch) {
  auto sampler = make();
  kw::testing::runToEnd(executor, sampler->sample(now(), 0.2, {}));
  kw::testing::runToEnd(executor, sampler->sample(now() + 30'000, 0.2, {}));
  kw::testing::runToEnd(executor, sampler->prepareForTransfer(now() + 30'000));

  std::size_t batches = 0;
  std::string batchId;
  backend.withActivity([&](kw::fake::FakeActivityPlane& activity) {
    batches = activity.batches.size();
    if (!activity.batches.empty()) batchId = activity.batches.begin()->second.batchId;
  });
  ASSERT_EQ(batches, 1u);
  const std::vector<std::string> texts = storedTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].find("4111"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], "Release notes for the team");

  const kw::JSONValue index = kw::parseJSON(readFile(folder / "artifacts" / "index.json"));
  ASSERT_EQ(index.list("records").size(), 2u);
  for (const kw::JSONValue& record : index.list("records")) {
    EXPECT_EQ(record.text("batchId", ""), batchId);
    EXPECT_FALSE(record.text("factId", "").empty());
    EXPECT_EQ(kw::testing::modeOf(folder / "artifacts" / (record.text("id", "") + ".png")), 0600u);
  }
  EXPECT_EQ(kw::testing::modeOf(folder / "artifacts"), 0700u);
  EXPECT_EQ(artifacts->items(batchId).values().size(), 2u);
}

TEST_F(SamplerOverLoopback, ABatchStoredWithItsAnswerLostIsSettledByTheNextSampler) {
  auto sampler = make();
  kw::testing::runToEnd(executor, sampler->sample(now(), 0.2, {}));
  backend.dropAnswerOfRequest(1);  // the batch post: stored, its answer lost
  std::string failure;
  try {
    kw::testing::runToEnd(executor, sampler->prepareForTransfer(now()));
  } catch (const kw::BackendFailure& error) {
    failure = error.code();
    EXPECT_TRUE(error.outcomeUnknown());
  }
  EXPECT_FALSE(failure.empty());
  ASSERT_EQ(sampler->pendingOperationIDs().size(), 1u);
  const std::string journaled = sampler->pendingOperationIDs()[0];
  sampler.reset();

  // A new sampler over the same folder asks the receipt route and posts nothing.
  auto next = make();
  EXPECT_EQ(next->pendingOperationIDs(), std::vector<std::string>{journaled});
  kw::testing::runToEnd(executor, next->recover());
  EXPECT_TRUE(next->pendingOperationIDs().empty());
  ASSERT_TRUE(next->lastReceipt());
  EXPECT_EQ(next->lastReceipt()->operationId(), journaled);
  backend.withActivity([](kw::fake::FakeActivityPlane& activity) {
    EXPECT_EQ(activity.batches.size(), 1u);
    EXPECT_EQ(activity.batchPosts, 1);
  });
  EXPECT_EQ(kw::parseJSON(readFile(folder / "capture-operations.json")).list("operationIds").size(), 0u);
  // The failed transfer discarded the unconfirmed screenshot.
  EXPECT_TRUE(artifacts->records().empty());
}

}  // namespace
