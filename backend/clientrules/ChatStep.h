#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/clientrules/ChatRecords.h"

// The chat turn state machine: one event in, the next state and the
// commands the caller must carry out, in order.
namespace kw::clientrules::chat {

// A command object, already encoded (keys in ascending byte order).
using Command = std::string;

struct Output {
  State state;
  std::vector<Command> commands;
};

// Decides one step. Never fails on decoded input.
Output step(Input input);

// Picks the next open operation of `binding` not yet checked, makes it
// active and appends a GET for it.
void queryNext(State& state, const Binding& binding, std::uint64_t invocation, std::vector<Command>& commands);
Command write(const Operation& operation, std::uint64_t invocation, const Record& record);
Command request(const Operation& operation, std::uint64_t invocation, bool post);

// The JSON text of an output: "state" first, then "commands".
std::string encodeOutput(const Output& output);

// The entry point: input text to output text, or the error reply.
std::string chatStep(std::string_view input);

}  // namespace kw::clientrules::chat
