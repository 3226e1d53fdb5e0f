#include "backend/clientrules/ChatStep.h"

#include <gtest/gtest.h>

#include <map>

#include "ChatFixture.h"
#include "backend/clientrules/ClientRules.h"

namespace {

using namespace chatfixture;
using kw::clientrules::chatStep;

Step run(const std::string& in) {
  std::string out = chatStep(in);
  EXPECT_NE(out, R"({"error":"invalid_input"})") << in;
  return parseStep(out);
}

const std::vector<std::string> kPhases = {"saving",    "sending",  "unknown", "waiting",
                                          "recording", "terminal", "rejected"};

struct Expect {
  std::string phase;
  std::vector<std::string> commands;
  std::string active;  // the active operation afterwards, or "<null>"
  bool recordKept = false;
};

struct Row {
  std::string name;
  std::string entryRecord;  // the record the entry holds in every phase
  std::string event;
  std::map<std::string, Expect> accepted;  // phases not listed leave the state unchanged
};

// One entry, active, in each phase in turn; every event either moves it as
// the row says or leaves the state exactly as it came.
TEST(ChatStepTable, EveryEventInEveryPhase) {
  const std::string running = receipt("op1", "running");
  const std::string cancelled = receipt("op1", "cancelled", R"(,"result":{"text":"bye"})");
  const std::vector<Row> rows = {
      {"journal saved pending",
       kPending,
       R"("type":"journal","operationId":"op1","record":{"kind":"pending"},"outcome":"saved")",
       {{"saving", {"sending", {"send_request POST"}, "op1"}}}},
      {"journal failed pending",
       kPending,
       R"("type":"journal","operationId":"op1","record":{"kind":"pending"},"outcome":"failed")",
       {{"saving", {"unknown", {}, "<null>"}}, {"recording", {"unknown", {}, "<null>"}}}},
      {"journal unknown receipt",
       receiptRecord(running),
       R"("type":"journal","operationId":"op1","record":)" + receiptRecord(running) + R"(,"outcome":"unknown")",
       {{"saving", {"unknown", {}, "<null>"}}, {"recording", {"unknown", {}, "<null>"}}}},
      {"journal saved running receipt",
       receiptRecord(running),
       R"("type":"journal","operationId":"op1","record":)" + receiptRecord(running) + R"(,"outcome":"saved")",
       {{"recording", {"waiting", {}, "op1", true}}}},
      {"journal saved cancelled receipt",
       receiptRecord(cancelled),
       R"("type":"journal","operationId":"op1","record":)" + receiptRecord(cancelled) + R"(,"outcome":"saved")",
       {{"recording", {"terminal", {"show"}, "<null>", true}}}},
      {"journal saved rejection",
       kRejection,
       R"("type":"journal","operationId":"op1","record":{"kind":"rejection"},"outcome":"saved")",
       {{"recording", {"rejected", {"show"}, "<null>", true}}}},
      {"uncertain",
       kPending,
       R"("type":"uncertain","operationId":"op1")",
       {{"sending", {"unknown", {"send_request GET"}, "op1"}},
        {"unknown", {"unknown", {"send_request GET"}, "op1"}},
        {"waiting", {"unknown", {"send_request GET"}, "op1"}}}},
      {"not_found",
       kPending,
       R"("type":"not_found","operationId":"op1")",
       {{"sending", {"unknown", {"release_wait"}, "<null>"}},
        {"unknown", {"unknown", {"release_wait"}, "<null>"}},
        {"waiting", {"unknown", {"release_wait"}, "<null>"}}}},
      {"receipt",
       "",
       R"("type":"receipt","operationId":"op1","receipt":)" + running,
       {{"sending", {"recording", {"write_journal"}, "op1", true}},
        {"unknown", {"recording", {"write_journal"}, "op1", true}},
        {"waiting", {"recording", {"write_journal"}, "op1", true}}}},
      {"rejected 403 sharing",
       "",
       R"("type":"rejected","operationId":"op1","status":403,"code":"model_sharing_not_authorized")",
       {{"sending", {"recording", {"write_journal"}, "op1", true}}}},
      {"rejected 403 other code", "", R"("type":"rejected","operationId":"op1","status":403,"code":"forbidden")", {}},
      {"rejected 404", "", R"("type":"rejected","operationId":"op1","status":404,"code":"operation_not_found")", {}},
      {"query",
       kPending,
       R"("type":"query","operationId":"op1")",
       {{"sending", {"unknown", {"send_request GET"}, "op1"}},
        {"unknown", {"unknown", {"send_request GET"}, "op1"}},
        {"waiting", {"unknown", {"send_request GET"}, "op1"}}}},
  };
  for (const auto& row : rows) {
    for (const auto& phase : kPhases) {
      SCOPED_TRACE(row.name + " in " + phase);
      std::string before = state({entry("op1", phase, row.entryRecord)}, R"("op1")");
      Step s = run(input(before, row.event));
      auto it = row.accepted.find(phase);
      if (it == row.accepted.end()) {
        EXPECT_EQ(s.text, R"({"state":)" + before + R"(,"commands":[]})");
        continue;
      }
      EXPECT_EQ(s.phase(0), it->second.phase);
      EXPECT_EQ(s.commandNames(), it->second.commands);
      EXPECT_EQ(s.active(), it->second.active);
      EXPECT_EQ(s.hasRecord(0), it->second.recordKept);
    }
  }
}

TEST(ChatStepSend, IntoTheEmptyState) {
  std::string out = chatStep(input(kEmptyState, R"("type":"send","operation":)" + operation("op1")));
  const std::string b = binding();
  const std::string sortedBinding =
      R"({"accountId":"acct","deviceId":"dev","endpoint":"https://backend.test","generation":"g1","serverId":"srv"})";
  EXPECT_EQ(out, R"({"state":{"entries":[{"operation":)" + operation("op1") +
                     R"(,"phase":"saving","record":{"kind":"pending"}}],"active":"op1","checked":[]},)"
                     R"("commands":[{"invocation":5,"operation":{"binding":)" +
                     sortedBinding +
                     R"(,"operationId":"op1","text":"hello"},"record":{"kind":"pending"},"type":"write_journal"}]})");
}

TEST(ChatStepSend, RefusedWhileBusyOrForAKnownId) {
  const std::string send = R"("type":"send","operation":)" + operation("op2");
  const std::string cases[] = {
      state({entry("op1", "sending")}, R"("op1")"),
      state({entry("op2", "terminal", receiptRecord(receipt("op2", "completed")))}),
      state({entry("op2", "unknown")}),
  };
  for (const auto& st : cases) EXPECT_EQ(chatStep(input(st, send)), R"({"state":)" + st + R"(,"commands":[]})");
  // The same id under another binding does not block; an operation of
  // another binding is refused.
  Step s = run(input(state({entry("op2", "unknown", "", binding("g0"))}), send));
  EXPECT_EQ(s.commandNames(), std::vector<std::string>{"write_journal"});
  std::string foreign = R"("type":"send","operation":)" + operation("op3", binding("g2"));
  EXPECT_EQ(run(input(kEmptyState, foreign)).commands.size(), 0u);
}

TEST(ChatStepSend, PostCarriesTheOptionalKeysInOrder) {
  std::string op = operation("op1", binding(), R"(,"inputSource":"voice","suggestion":{"move":"tease"})");
  std::string st = R"({"entries":[{"operation":)" + op +
                   R"(,"phase":"saving","record":{"kind":"pending"}}],"active":"op1","checked":[]})";
  Step s = run(input(st, R"("type":"journal","operationId":"op1","record":{"kind":"pending"},"outcome":"saved")"));
  ASSERT_EQ(s.commands.size(), 1u);
  EXPECT_NE(
      s.text.find(
          R"("body":{"generation":"g1","inputSource":"voice","operationId":"op1","suggestion":{"move":"tease"},"text":"hello"},"invocation":5,"method":"POST","operationId":"op1","path":"/v1/chat/jobs","type":"send_request"})"),
      std::string::npos)
      << s.text;
  // The state keeps declaration order for the operation.
  EXPECT_NE(s.text.find(R"("operationId":"op1","text":"hello","inputSource":"voice","suggestion":{"move":"tease"}})"),
            std::string::npos);
}

TEST(ChatStepStaleness, OtherBindingOrInvocationChangesNothing) {
  const std::string st = state({entry("op1", "sending")}, R"("op1")");
  const std::string ev = R"("type":"uncertain","operationId":"op1")";
  const std::string unchanged = R"({"state":)" + st + R"(,"commands":[]})";
  EXPECT_EQ(chatStep(input(st, ev, "5", binding("g2"), "5")), unchanged);
  EXPECT_EQ(chatStep(input(st, ev, "5", binding("g1", "other"), "5")), unchanged);
  EXPECT_EQ(chatStep(input(st, ev, "5", binding(), "4")), unchanged);
  EXPECT_EQ(run(input(st, ev)).commands.size(), 1u);
}

TEST(ChatStepEvents, IgnoredForAnotherActiveOperationOrAnUnknownId) {
  const std::string st = state({entry("op1", "sending"), entry("op2", "waiting")}, R"("op1")");
  const std::string unchanged = R"({"state":)" + st + R"(,"commands":[]})";
  EXPECT_EQ(chatStep(input(st, R"("type":"query","operationId":"op2")")), unchanged);
  EXPECT_EQ(chatStep(input(st, R"("type":"query","operationId":"op9")")), unchanged);
  // With nothing active any entry of the binding may be named.
  Step s =
      run(input(state({entry("op1", "sending"), entry("op2", "waiting")}), R"("type":"query","operationId":"op2")"));
  EXPECT_EQ(s.active(), "op2");
  EXPECT_EQ(s.checked(), std::vector<std::string>{"op2"});
}

TEST(ChatStepEvents, ReceiptMustMatchOperationAndGeneration) {
  const std::string st = state({entry("op1", "sending")}, R"("op1")");
  const std::string unchanged = R"({"state":)" + st + R"(,"commands":[]})";
  EXPECT_EQ(chatStep(input(st, R"("type":"receipt","operationId":"op1","receipt":)" + receipt("op2", "running"))),
            unchanged);
  EXPECT_EQ(
      chatStep(input(st, R"("type":"receipt","operationId":"op1","receipt":)" + receipt("op1", "running", "", "g0"))),
      unchanged);
}

TEST(ChatStepEvents, JournalNeedsTheRecordedReceiptExactly) {
  const std::string recorded = receiptRecord(receipt("op1", "completed", R"(,"result":{"n":1})"));
  const std::string st = state({entry("op1", "recording", recorded)}, R"("op1")");
  const std::string unchanged = R"({"state":)" + st + R"(,"commands":[]})";
  for (const std::string other :
       {R"(,"result":{"n":1.0})", R"(,"result":{"n":2})", R"(,"result":{"n":1},"error":1)", ""}) {
    std::string ev = R"("type":"journal","operationId":"op1","outcome":"saved","record":)" +
                     receiptRecord(receipt("op1", "completed", other));
    EXPECT_EQ(chatStep(input(st, ev)), unchanged) << other;
  }
  Step s = run(input(st, R"("type":"journal","operationId":"op1","outcome":"saved","record":)" + recorded));
  EXPECT_EQ(s.phase(0), "terminal");
  EXPECT_EQ(s.active(), "<null>");
  EXPECT_EQ(
      kw::writeJSON(s.commands[0]),
      R"({"operationId":"op1","receipt":{"generation":"g1","operationId":"op1","result":{"n":1},"status":"completed"},"type":"show"})");
  // A rejection recorded ends with the refusal.
  Step r = run(input(state({entry("op1", "recording", kRejection)}, R"("op1")"),
                     R"("type":"journal","operationId":"op1","outcome":"saved","record":{"kind":"rejection"})"));
  EXPECT_EQ(kw::writeJSON(r.commands[0]),
            R"({"error":"model_sharing_not_authorized","operationId":"op1","type":"show"})");
}

TEST(ChatStepEvents, UncertainKeepsActiveAndChecked) {
  Step s = run(input(state({entry("op1", "waiting", receiptRecord(receipt("op1", "queued")))}, R"("op1")", R"(["x"])"),
                     R"("type":"uncertain","operationId":"op1")"));
  EXPECT_EQ(s.active(), "op1");
  EXPECT_EQ(s.checked(), std::vector<std::string>{"x"});
  EXPECT_FALSE(s.hasRecord(0));
}

TEST(ChatStepQueryNext, NotFoundReleasesThenQueriesTheNextOpenOperation) {
  const std::string st = state(
      {entry("op1", "unknown"), entry("op2", "terminal"), entry("op3", "waiting", kPending), entry("op4", "sending")},
      R"("op1")", R"(["op1"])");
  Step s = run(input(st, R"("type":"not_found","operationId":"op1")"));
  EXPECT_EQ(s.commandNames(), (std::vector<std::string>{"release_wait", "send_request GET"}));
  EXPECT_EQ(s.commands[1]["operationId"]->text(), "op3");
  EXPECT_EQ(s.active(), "op3");
  EXPECT_EQ(s.checked(), (std::vector<std::string>{"op1", "op3"}));
  EXPECT_EQ(s.phase(2), "unknown");
  EXPECT_TRUE(s.hasRecord(2));  // the query-next step keeps the record
  // op3 not found either: op4 is next, op1 is never picked again.
  std::string next = kw::writeJSON(s.state);
  Step t = run(input(next, R"("type":"not_found","operationId":"op3")"));
  EXPECT_EQ(t.commands[1]["operationId"]->text(), "op4");
  Step u = run(input(kw::writeJSON(t.state), R"("type":"not_found","operationId":"op4")"));
  EXPECT_EQ(u.commandNames(), std::vector<std::string>{"release_wait"});
  EXPECT_EQ(u.active(), "<null>");
}

TEST(ChatStepRestart, ReplacesTheStateAndQueriesTheFirstOpenEntry) {
  EXPECT_EQ(chatStep(input(state({entry("old", "sending")}, R"("old")"), R"("type":"restart","journal":[])")),
            R"({"state":{"entries":[],"active":null,"checked":[]},"commands":[]})");
  const std::string foreign = entry("f1", "waiting", kPending, binding("g0"));
  const std::string journal = "[" + foreign + "," + entry("op1", "recording", kPending) + "," +
                              entry("op2", "waiting", receiptRecord(receipt("op2", "queued"))) + "," +
                              entry("op3", "saving", kPending) + "," + entry("op4", "terminal", kPending) + "]";
  Step s = run(input(kEmptyState, R"("type":"restart","journal":)" + journal));
  EXPECT_EQ(s.phase(0), "waiting");
  EXPECT_TRUE(s.hasRecord(0));
  for (std::size_t i : {1u, 2u, 3u}) {
    EXPECT_EQ(s.phase(i), "unknown");
    EXPECT_FALSE(s.hasRecord(i));
  }
  EXPECT_EQ(s.phase(4), "terminal");
  EXPECT_TRUE(s.hasRecord(4));
  EXPECT_EQ(s.active(), "op1");
  EXPECT_EQ(s.checked(), std::vector<std::string>{"op1"});
  ASSERT_EQ(s.commandNames(), std::vector<std::string>{"send_request GET"});
  EXPECT_EQ(s.commands[0]["operationId"]->text(), "op1");
}

TEST(ChatStepCommands, GetPathCarriesTheIdUnchanged) {
  const std::string st = state({entry("a/b c%", "sending")});
  Step s = run(input(st, R"("type":"query","operationId":"a/b c%")"));
  EXPECT_EQ(
      kw::writeJSON(s.commands[0]),
      R"({"binding":{"accountId":"acct","deviceId":"dev","endpoint":"https://backend.test","generation":"g1","serverId":"srv"},"invocation":5,"method":"GET","operationId":"a/b c%","path":"/v1/chat/jobs/a/b c%","type":"send_request"})");
}

TEST(ChatStepCommands, IdenticalInputsGiveIdenticalOutputs) {
  const std::string in = input(state({entry("op1", "sending", "")}, R"("op1")"),
                               R"("type":"receipt","operationId":"op1","receipt":)" +
                                   receipt("op1", "running", R"(,"result":{"b":[1,2.50,-3,1e2],"a":"\u00e9"})"));
  const std::string first = chatStep(in);
  EXPECT_EQ(chatStep(in), first);
  EXPECT_NE(first.find(R"("result":{"a":"é","b":[1,2.5,-3,100.0]})"), std::string::npos) << first;
}

}  // namespace
