#include "tests/backend/domainwire/DomainFixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "support/json/JSON.h"

namespace kw::testing {

namespace {

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> steps;
  if (path.empty()) return steps;
  std::stringstream in(path);
  std::string step;
  while (std::getline(in, step, '/')) steps.push_back(step);
  return steps;
}

std::string joined(const std::vector<std::string>& steps) {
  std::string path;
  for (const std::string& step : steps) path += (path.empty() ? "" : "/") + step;
  return path;
}

const JSONValue& scenario() {
  static const JSONValue loaded = [] {
    std::ifstream in(KW_DOMAIN_SCENARIO, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + std::string(KW_DOMAIN_SCENARIO));
    return parseJSON(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }();
  return loaded;
}

bool matches(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& path,
             std::size_t i) {
  if (p == pattern.size()) return i == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = i; skip <= path.size(); ++skip) {
      if (matches(pattern, p + 1, path, skip)) return true;
    }
    return false;
  }
  if (i == path.size()) return false;
  return (pattern[p] == "*" || pattern[p] == path[i]) && matches(pattern, p + 1, path, i + 1);
}

bool matchesAny(const std::vector<std::string>& patterns, const std::vector<std::string>& path) {
  for (const std::string& pattern : patterns) {
    if (matches(split(pattern), 0, path, 0)) return true;
  }
  return false;
}

struct Breakage {
  std::vector<std::string> path;
  std::string kind;
};

// A value of another kind than `value`. Null becomes an object: where the
// fixture holds null, the rule is a nullable text or number or a value that
// must be null, and none of them takes an object.
JSONValue otherKind(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::string:
      return JSONValue(7);
    case JSONValue::Kind::number:
    case JSONValue::Kind::boolean:
      return JSONValue("7");
    case JSONValue::Kind::null:
      return JSONValue(JSONValue::Object{});
    case JSONValue::Kind::object:
      return JSONValue::array({});
    case JSONValue::Kind::array:
      return JSONValue("[]");
  }
  return {};
}

// The document with one breakage applied.
JSONValue broken(const JSONValue& root, const Breakage& breakage) {
  const std::string path = joined(breakage.path);
  if (breakage.kind == "drop") return without(root, path);
  if (breakage.kind == "stray") return with(root, path.empty() ? "strayMember" : path + "/strayMember", true);
  JSONValue copy = root;
  JSONValue& target = at(copy, path);
  target = breakage.kind == "null" ? JSONValue() : otherKind(target);
  return copy;
}

void collect(const JSONValue& node, std::vector<std::string>& path, std::vector<Breakage>& out) {
  if (!path.empty()) {
    out.push_back({path, "wrongKind"});
    if (!node.isNull()) out.push_back({path, "null"});
  }
  if (const JSONValue::Object* members = node.object()) {
    out.push_back({path, "stray"});
    for (const auto& [name, member] : *members) {
      path.push_back(name);
      out.push_back({path, "drop"});
      collect(member, path, out);
      path.pop_back();
    }
  } else if (const JSONValue::Array* elements = node.array()) {
    for (std::size_t i = 0; i < elements->size(); ++i) {
      path.push_back(std::to_string(i));
      collect((*elements)[i], path, out);
      path.pop_back();
    }
  }
}

// "" when the breakage must pass, else the code it must fail with.
std::string expected(const BreakageTable& table, const Breakage& breakage) {
  const std::vector<std::string>& path = breakage.path;
  for (const auto& rule : table.overrides) {
    if ((rule.kind.empty() || rule.kind == breakage.kind) && matches(split(rule.pattern), 0, path, 0)) return rule.code;
  }
  const std::string memberSet = "invalid_domain_response";
  if (breakage.kind == "drop") {
    if (matchesAny(table.optional, path)) return "";
    const std::vector<std::string> parent(path.begin(), path.end() - 1);
    return matchesAny(table.exactObjects, parent) ? memberSet : table.code;
  }
  if (breakage.kind == "stray") {
    if (matchesAny(table.open, path)) return "";
    return matchesAny(table.exactObjects, path) ? memberSet : table.code;
  }
  if (matchesAny(table.anyValue, path)) return "";
  if (breakage.kind == "null" && matchesAny(table.nullable, path)) return "";
  return matchesAny(table.exactObjects, path) ? memberSet : table.code;
}

}  // namespace

JSONValue domainFixture(const std::string& name, const std::string& path) {
  for (const auto& [route, entry] : scenario().find("routes")->dictionary()) {
    for (const JSONValue& answer : entry.list("answers")) {
      if (answer.text("fixture", "") != name) continue;
      JSONValue document = *answer.find("json");
      return path.empty() ? document : JSONValue(at(document, path));
    }
  }
  throw std::runtime_error("no fixture " + name);
}

JSONValue json(const std::string& text) { return parseJSON(text); }

std::string failureCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const BackendFailure& failure) {
    if (failure.status() || failure.outcomeUnknown() || failure.osStatus() || failure.chatRecovery() ||
        failure.reason())
      return "not a rule failure: " + failure.code();
    return failure.code();
  }
  return "";
}

JSONValue& at(JSONValue& root, const std::string& path) {
  JSONValue* node = &root;
  for (const std::string& step : split(path)) {
    if (JSONValue::Object* members = node->mutableObject()) {
      node = &(*members)[step];
    } else if (JSONValue::Array* elements = node->mutableArray()) {
      node = &elements->at(std::stoul(step));
    } else {
      throw std::runtime_error("no value at " + path);
    }
  }
  return *node;
}

JSONValue with(const JSONValue& document, const std::string& path, JSONValue value) {
  JSONValue copy = document;
  at(copy, path) = std::move(value);
  return copy;
}

JSONValue without(const JSONValue& document, const std::string& path) {
  JSONValue copy = document;
  std::vector<std::string> steps = split(path);
  const std::string name = steps.back();
  steps.pop_back();
  JSONValue::Object* members = at(copy, joined(steps)).mutableObject();
  if (!members || members->erase(name) != 1) throw std::runtime_error("no member at " + path);
  return copy;
}

void expectEdges(const std::function<void(const JSONValue&)>& validate, const std::vector<Edge>& edges) {
  for (const Edge& edge : edges) EXPECT_EQ(failureCode([&] { validate(edge.value); }), edge.code) << edge.name;
}

void expectBreakages(const BreakageTable& table) {
  SCOPED_TRACE(table.fixture);
  const std::size_t colon = table.fixture.find(':');
  const JSONValue document = table.document ? *table.document
                             : colon == std::string::npos
                                 ? domainFixture(table.fixture)
                                 : domainFixture(table.fixture.substr(0, colon), table.fixture.substr(colon + 1));
  ASSERT_EQ(failureCode([&] { table.validate(document); }), "") << "the fixture itself";

  std::vector<Breakage> breakages;
  std::vector<std::string> path;
  collect(document, path, breakages);
  std::size_t mismatches = 0;
  for (const Breakage& breakage : breakages) {
    const std::string want = expected(table, breakage);
    const JSONValue changed = broken(document, breakage);
    const std::string got = failureCode([&] { table.validate(changed); });
    if (got == want) continue;
    // A handful of lines say enough; a wrong table would print thousands.
    if (++mismatches <= 12) {
      ADD_FAILURE() << breakage.kind << " at /" << joined(breakage.path) << ": expected "
                    << (want.empty() ? "success" : want) << ", got " << (got.empty() ? "success" : got);
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << breakages.size() << " breakages";
}

}  // namespace kw::testing
