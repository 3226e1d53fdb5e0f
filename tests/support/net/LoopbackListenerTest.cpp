#include <gtest/gtest.h>

#include "support/net/LoopbackListener.h"

namespace kw {
namespace {

TEST(LoopbackListenerTest, Placeholder) {}

}  // namespace
}  // namespace kw
