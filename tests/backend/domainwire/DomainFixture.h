#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json/JSONValue.h"

namespace kw::testing {

// A hand-written valid document of the domain scenario, by its "fixture"
// name ("settings.full"), optionally the value at a path inside it
// ("historyDetail.full", "entry").
JSONValue domainFixture(const std::string& name, const std::string& path = "");

// Parses a JSON text written in a test.
JSONValue json(const std::string& text);

// What a call ended with: "" for success, else the code of the
// BackendFailure it threw. A failure that carries anything besides its code
// (a status, an unknown outcome, a reason) is reported as "not a rule failure".
std::string failureCode(const std::function<void()>& call);

// The value at a slash-separated path ("days/0/matters"); "" is the root.
JSONValue& at(JSONValue& root, const std::string& path);
// A copy of `document` with the value at `path` replaced (or added).
JSONValue with(const JSONValue& document, const std::string& path, JSONValue value);
// A copy of `document` without the member at `path`.
JSONValue without(const JSONValue& document, const std::string& path);

// One row of an edge table: a document and what its validator must end
// with ("" to pass, else the failure code).
struct Edge {
  std::string name;
  JSONValue value;
  std::string code;
};
void expectEdges(const std::function<void(const JSONValue&)>& validate, const std::vector<Edge>& edges);

// How one validator must answer every one-field breakage of a valid
// document. Paths are slash-separated from the document's root; in a
// pattern "*" stands for one step and "**" for any number of steps. The
// lists are written from the documented member tables, not from the rules' code.
struct BreakageTable {
  std::string fixture{};  // name, or name + ":" + path of a value inside it
  // A document written in the test itself, for values that are no answer
  // the fake backend serves (patches, a delivery's bond stage).
  std::optional<JSONValue> document{};
  std::function<void(const JSONValue&)> validate{};
  std::string code{};  // the validator's own code
  // Objects whose member list is tested with the exact member-set test:
  // a missing or stray member, or something else in their place, gives
  // "invalid_domain_response".
  std::vector<std::string> exactObjects{};
  std::vector<std::string> optional{};  // members that may be left out
  std::vector<std::string> nullable{};  // values that may be null
  std::vector<std::string> anyValue{};  // values the validator does not look at
  std::vector<std::string> open{};      // objects that take members of any name
  // Breakages whose outcome follows from another member or a later test;
  // "" as the code means the breakage passes.
  struct Override {
    std::string pattern{};
    std::string kind{};  // "drop", "stray", "wrongKind", "null", or "" for all
    std::string code{};
  };
  std::vector<Override> overrides{};
};

// Breaks the fixture one field at a time: drops each member, adds a stray
// member to each object, gives each value one of another kind, and puts
// null in place of each value that is not null; then checks each outcome
// against the table. Also checks that the unbroken document passes.
void expectBreakages(const BreakageTable& table);

}  // namespace kw::testing
