#include <gtest/gtest.h>

#include <optional>

#include "store/NativePetBodyLog.h"

using kw::NativePetBodyEvent;
using kw::NativePetBodyLog;

namespace {

TEST(PetBodyLog, AnInputIsLoggedOnlyWhenItsValueChanges) {
  NativePetBodyLog log;
  EXPECT_EQ(log.mode, "cool-tsun");
  EXPECT_EQ(log.stage, "neutral:medium");

  EXPECT_EQ(log.input("typing", "active", "keyboard"),
            NativePetBodyEvent("pet.input", "info", "typing", "cool-tsun", "neutral:medium", "active", "keyboard"));
  EXPECT_EQ(log.input("typing", "active", "another source"), std::nullopt);

  // Other inputs are kept apart, and events carry the log's current context.
  log.mode = "soft";
  log.stage = "happy:high";
  const std::optional<NativePetBodyEvent> idle = log.input("idle", "active", "sampler");
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->mode, "soft");
  EXPECT_EQ(idle->stage, "happy:high");

  const std::optional<NativePetBodyEvent> stopped = log.input("typing", "idle", "keyboard");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, "idle");
  EXPECT_EQ(stopped->code, std::nullopt);
  EXPECT_EQ(stopped->count, std::nullopt);
  EXPECT_EQ(log.inputs, (std::map<std::string, std::string>{{"idle", "active"}, {"typing", "idle"}}));
}

}  // namespace
