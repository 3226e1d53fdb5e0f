#include <gtest/gtest.h>

#include "features/agenthooks/AgentHookRequestParser.h"

namespace kw {
namespace {

TEST(AgentHookRequestFuzzTest, Placeholder) {}

}  // namespace
}  // namespace kw
