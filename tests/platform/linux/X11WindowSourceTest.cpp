#include "platform/linux/X11WindowSource.h"

#include <gtest/gtest.h>

namespace {

TEST(X11WindowSource, WithoutAServerEverythingIsEmpty) {
  kw::platform::X11WindowSource source(":9999");
  EXPECT_FALSE(source.connected());
  EXPECT_TRUE(source.windows().empty());
  EXPECT_FALSE(source.frontmostPID());
  EXPECT_TRUE(source.displays().empty());
}

}  // namespace
