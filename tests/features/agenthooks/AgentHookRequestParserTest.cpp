#include <gtest/gtest.h>

#include "features/agenthooks/AgentHookRequestParser.h"

namespace kw {
namespace {

TEST(AgentHookRequestParserTest, Placeholder) {}

}  // namespace
}  // namespace kw
