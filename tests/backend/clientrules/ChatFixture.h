#pragma once

#include <string>
#include <vector>

#include "support/json/JSON.h"

// Builders for chat_step inputs and readers for its outputs.
namespace chatfixture {

inline std::string binding(const std::string& generation = "g1", const std::string& account = "acct") {
  return R"({"endpoint":"https://backend.test","serverId":"srv","accountId":")" + account +
         R"(","deviceId":"dev","generation":")" + generation + R"("})";
}

inline std::string operation(const std::string& id, const std::string& b = binding(), const std::string& extra = "") {
  return R"({"binding":)" + b + R"(,"operationId":")" + id + R"(","text":"hello")" + extra + "}";
}

inline std::string receipt(const std::string& id, const std::string& status, const std::string& extra = "",
                           const std::string& generation = "g1") {
  return R"({"operationId":")" + id + R"(","generation":")" + generation + R"(","status":")" + status + "\"" + extra +
         "}";
}

inline std::string receiptRecord(const std::string& receiptJSON) {
  return R"({"kind":"receipt","receipt":)" + receiptJSON + "}";
}

inline const std::string kPending = R"({"kind":"pending"})";
inline const std::string kRejection = R"({"kind":"rejection"})";

inline std::string entry(const std::string& id, const std::string& phase, const std::string& record = "",
                         const std::string& b = binding()) {
  std::string e = R"({"operation":)" + operation(id, b) + R"(,"phase":")" + phase + "\"";
  if (!record.empty()) e += R"(,"record":)" + record;
  return e + "}";
}

inline std::string state(const std::vector<std::string>& entries, const std::string& active = "null",
                         const std::string& checked = "[]") {
  std::string s = R"({"entries":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
  return s + R"(],"active":)" + active + R"(,"checked":)" + checked + "}";
}

inline const std::string kEmptyState = R"({"entries":[],"active":null,"checked":[]})";

// `kind` holds the event's own keys, starting with "type".
inline std::string input(const std::string& st, const std::string& kind, const std::string& invocation = "5",
                         const std::string& eventBinding = binding(), const std::string& eventInvocation = "5") {
  return R"({"state":)" + st + R"(,"binding":)" + binding() + R"(,"invocation":)" + invocation +
         R"(,"event":{"binding":)" + eventBinding + R"(,"invocation":)" + eventInvocation + "," + kind + "}}";
}

struct Step {
  kw::JSONValue state;
  std::vector<kw::JSONValue> commands;
  std::string text;

  std::string phase(std::size_t i) const { return state["entries"]->values()[i]["phase"]->text(); }
  bool hasRecord(std::size_t i) const { return state["entries"]->values()[i].find("record") != nullptr; }
  std::string active() const {
    const auto* a = state["active"];
    return a->isNull() ? "<null>" : a->text();
  }
  std::vector<std::string> checked() const {
    std::vector<std::string> ids;
    for (const auto& v : state["checked"]->values()) ids.push_back(v.text());
    return ids;
  }
  // "write_journal", "send_request POST", "show", ...
  std::vector<std::string> commandNames() const {
    std::vector<std::string> names;
    for (const auto& c : commands) {
      std::string n = c["type"]->text();
      if (const auto* m = c.find("method")) n += " " + m->text();
      names.push_back(n);
    }
    return names;
  }
};

inline Step parseStep(const std::string& text) {
  Step s;
  s.text = text;
  auto v = kw::parseJSON(text);
  s.state = *v["state"];
  s.commands = v["commands"]->values();
  return s;
}

}  // namespace chatfixture
