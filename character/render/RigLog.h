#pragma once

#include <functional>
#include <string>

// Where the rig framework and the model write their few warnings (the
// system log of the process: standard error, which the session journal
// keeps). Tests install their own sink.
namespace kw::render {

using RigLogSink = std::function<void(const std::string& line)>;

void rigLog(const std::string& line);
// Replaces the sink; an empty one restores standard error. Returns the old.
RigLogSink setRigLogSink(RigLogSink sink);

}  // namespace kw::render
