#include <gtest/gtest.h>

#include "features/agenthooks/AgentHookRequestParser.h"

namespace kw {
namespace {

TEST(AgentHookReceiverTest, Placeholder) {}

}  // namespace
}  // namespace kw
