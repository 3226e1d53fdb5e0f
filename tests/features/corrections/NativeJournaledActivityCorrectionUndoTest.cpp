// The correction undo over a real folder, against a scripted ledger that
// keeps receipts by operation id the way the backend does.

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/failure/BackendFailure.h"
#include "features/corrections/NativeJournaledActivityCorrectionUndo.h"
#include "support/async/Async.h"
#include "support/async/ManualExecutor.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/json/JSON.h"
#include "tests/support/files/FaultyFileCalls.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw {
namespace {

using testing::modeOf;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

constexpr const char* kToken = "undo_tok_1";
// SHA-256 of "undo_tok_1".
constexpr const char* kJournalName = "a9b7b45126872a3ef3af9ec0ef849f54c8dcee9ab01c3742a4d13d96e5c1a046.json";
constexpr const char* kJournaledId = "6F1C2A3B-4D5E-4F60-8A1B-2C3D4E5F6071";

BackendBinding binding(std::string generation = "gen_1", std::string account = "acct_1") {
  return BackendBinding::make("https://backend.example/", "srv_1", std::move(account), "dev_1",
                              std::move(generation));
}

// The backend's activity ledger as the undo reaches it: an undo applies
// when its expected revision is current and leaves a receipt under its
// operation id; a receipt read answers that receipt or "not_found".
struct Ledger {
  std::int64_t revision = 7;
  std::map<std::string, JSONValue> receipts;
  std::vector<std::string> calls;
  std::optional<BackendFailure> revisionFails;
  std::optional<BackendFailure> submitFails;  // refused, nothing applied
  bool loseAnswer = false;                    // applied, then the answer is lost
  std::optional<BackendFailure> receiptFails;
  std::function<void(JSONValue&)> bendSubmit;  // changes the submission's answer
  std::function<void(JSONValue&)> bendReceipt;

  static JSONValue receipt(const std::string& operationId, const std::string& token, std::int64_t revision) {
    return JSONValue::object({{"generation", "gen_1"},
                              {"operationId", operationId},
                              {"revision", revision},
                              {"action", "undo-activity-correction"},
                              {"result", JSONValue::object({{"summary", "Correction undone"},
                                                            {"undoToken", token},
                                                            {"state", "undone"}})}});
  }

  NativeCorrectionUndoCalls undoCalls() {
    NativeCorrectionUndoCalls made;
    made.revision = [this]() -> Task<std::int64_t> {
      calls.push_back("revision");
      if (revisionFails) throw *revisionFails;
      co_return revision;
    };
    made.submit = [this](std::string token, std::int64_t expected, std::string operationId) -> Task<JSONValue> {
      calls.push_back("submit " + token + " " + std::to_string(expected) + " " + operationId);
      if (submitFails) throw *submitFails;
      if (expected != revision) throw BackendFailure("revision_conflict", 409);
      ++revision;
      receipts[operationId] = receipt(operationId, token, revision);
      if (loseAnswer) throw BackendFailure("network_error", std::nullopt, true);
      JSONValue answer = receipts[operationId];
      if (bendSubmit) bendSubmit(answer);
      co_return answer;
    };
    made.receipt = [this](std::string operationId) -> Task<JSONValue> {
      calls.push_back("receipt " + operationId);
      if (receiptFails) throw *receiptFails;
      auto found = receipts.find(operationId);
      if (found == receipts.end()) throw BackendFailure("not_found", 404);
      JSONValue answer = found->second;
      if (bendReceipt) bendReceipt(answer);
      co_return answer;
    };
    return made;
  }
};

class CorrectionUndo : public ::testing::Test {
 public:
  std::filesystem::path directory() const { return folder / "capture" / "correction-undo"; }
  std::filesystem::path journal() const { return directory() / kJournalName; }

  NativeJournaledActivityCorrectionUndo make(FileCalls& files = FileCalls::system()) {
    return NativeJournaledActivityCorrectionUndo(binding(), directory(), ledger.undoCalls(), files);
  }

  // What an undo ends with: "undone <operation id>", "none", or the code of
  // its failure ("… unknown" when the outcome is unknown).
  std::string outcome(NativeJournaledActivityCorrectionUndo& undo, const std::string& token, bool recovering) {
    auto handle = spawn(executor, undo.undo(token, recovering));
    executor.runUntilIdle();
    if (!handle.isDone()) return "still running";
    try {
      const std::optional<JSONValue> answer = handle.get();
      if (!answer) return "none";
      EXPECT_EQ(answer->text("state", "?"), "?");  // the receipt itself, not its result
      return "undone " + answer->text("operationId", "");
    } catch (const BackendFailure& failure) {
      return failure.code() + (failure.outcomeUnknown() ? " unknown" : "");
    } catch (const std::exception& other) {
      return std::string("other ") + other.what();
    }
  }

  // A journal left by an earlier undo of the token.
  void journalEarlier(const JSONValue& record) { plant(writeJSON(record)); }
  void plant(const std::string& bytes) {
    std::filesystem::create_directories(directory());
    writeFile(journal(), bytes);
  }
  static JSONValue record(const BackendBinding& of, const std::string& token, const std::string& operationId,
                          std::int64_t revision) {
    return JSONValue::object({{"binding", of.json()},
                              {"token", token},
                              {"operationId", operationId},
                              {"expectedRevision", revision}});
  }

  TemporaryFolder folder;
  ManualExecutor executor;
  Ledger ledger;
};

TEST_F(CorrectionUndo, EachWayThroughAnUndo) {
  const std::string journaled = kJournaledId;
  struct Case {
    const char* name;
    bool earlierJournal;  // an undo of the token was journaled before (revision 7)
    bool earlierApplied;  // ... and the backend applied it
    bool recovering;
    std::function<void(Ledger&)> setup;
    std::string outcome;  // "{op}" stands for the journal's operation id
    std::vector<std::string> calls;
  } cases[] = {
      {"recovering with nothing journaled does nothing", false, false, true, {}, "none", {}},
      {"a first undo is journaled, then sent", false, false, false, {}, "undone {op}",
       {"revision", "submit undo_tok_1 7 {op}"}},
      {"a lost answer is settled by the receipt", false, false, false, [](Ledger& l) { l.loseAnswer = true; },
       "undone {op}", {"revision", "submit undo_tok_1 7 {op}", "receipt {op}"}},
      {"a lost request the backend never saw stays unknown, with no second submission", false, false, false,
       [](Ledger& l) { l.submitFails = BackendFailure("network_error", std::nullopt, true); },
       "activity_operation_outcome_unknown unknown", {"revision", "submit undo_tok_1 7 {op}", "receipt {op}"}},
      {"a lost answer whose receipt read fails stays unknown", false, false, false,
       [](Ledger& l) {
         l.loseAnswer = true;
         l.receiptFails = BackendFailure("http_error", 500);
       },
       "activity_operation_outcome_unknown unknown", {"revision", "submit undo_tok_1 7 {op}", "receipt {op}"}},
      {"an answer that does not say undone leads to the receipt", false, false, false,
       [](Ledger& l) {
         l.bendSubmit = [](JSONValue& a) { (*(*a.mutableObject())["result"].mutableObject())["state"] = "applied"; };
       },
       "undone {op}", {"revision", "submit undo_tok_1 7 {op}", "receipt {op}"}},
      {"a refused undo is not asked about", false, false, false,
       [](Ledger& l) { l.submitFails = BackendFailure("activity_correction_already_undone", 409); },
       "activity_correction_already_undone", {"revision", "submit undo_tok_1 7 {op}"}},
      {"a failed revision read sends nothing", false, false, false,
       [](Ledger& l) { l.revisionFails = BackendFailure("network_error", std::nullopt, true); },
       "network_error unknown", {"revision"}},
      {"an undo already applied answers its receipt, not a second submission", true, true, false, {},
       "undone {op}", {"receipt {op}"}},
      {"recovering an applied undo answers its receipt", true, true, true, {}, "undone {op}", {"receipt {op}"}},
      {"recovering an undo the backend never saw gives none", true, false, true, {}, "none", {"receipt {op}"}},
      {"resuming an undo the backend never saw sends it once, under the journal's id and revision", true, false,
       false, [](Ledger& l) { l.revision = 7; }, "undone {op}", {"receipt {op}", "submit undo_tok_1 7 {op}"}},
      {"a resumed undo whose revision moved on is refused, not sent anew", true, false, false,
       [](Ledger& l) { l.revision = 9; }, "revision_conflict", {"receipt {op}", "submit undo_tok_1 7 {op}"}},
      {"any other failure of the receipt read ends the undo", true, true, false,
       [](Ledger& l) { l.receiptFails = BackendFailure("network_error", std::nullopt, true); },
       "network_error unknown", {"receipt {op}"}},
      {"a journaled undo whose receipt proves nothing is in doubt", true, true, true,
       [](Ledger& l) {
         l.bendReceipt = [](JSONValue& a) { (*(*a.mutableObject())["result"].mutableObject())["state"] = "pending"; };
       },
       "invalid_activity_receipt unknown", {"receipt {op}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.path() / "capture");
    ledger = Ledger();
    if (c.earlierJournal) journalEarlier(record(binding(), kToken, journaled, 7));
    if (c.earlierApplied) {
      ledger.receipts[journaled] = Ledger::receipt(journaled, kToken, 8);
      ledger.revision = 8;
    }
    if (c.setup) c.setup(ledger);

    auto undo = make();
    const std::string result = outcome(undo, kToken, c.recovering);
    const bool written = std::filesystem::exists(journal());
    const std::string op = written ? parseJSON(readFile(journal())).text("operationId", "") : "";
    auto withOp = [&](std::string text) {
      if (auto at = text.find("{op}"); at != std::string::npos) text.replace(at, 4, op);
      return text;
    };
    EXPECT_EQ(result, withOp(c.outcome));
    std::vector<std::string> calls;
    for (const std::string& call : c.calls) calls.push_back(withOp(call));
    EXPECT_EQ(ledger.calls, calls);
    // Once written, the journal stays whatever happened; without it nothing
    // was sent.
    EXPECT_EQ(written, !c.calls.empty() && c.calls != std::vector<std::string>{"revision"});
    if (c.earlierJournal) {
      EXPECT_EQ(op, journaled);
    }
    // Never more than one submission per call.
    std::size_t submissions = 0;
    for (const std::string& call : ledger.calls) submissions += call.starts_with("submit") ? 1 : 0;
    EXPECT_LE(submissions, 1u);
  }
}

TEST_F(CorrectionUndo, AnEmptyTokenIsRefusedBeforeAnything) {
  auto undo = make();
  EXPECT_EQ(outcome(undo, "", false), "invalid_activity_edit");
  EXPECT_EQ(outcome(undo, "", true), "invalid_activity_edit");
  EXPECT_TRUE(ledger.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(directory()));
}

TEST_F(CorrectionUndo, TheJournalIsOnePrivateFileNamedByTheTokensDigest) {
  auto undo = make();
  const std::string result = outcome(undo, kToken, false);
  ASSERT_TRUE(result.starts_with("undone ")) << result;

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{kJournalName});
  EXPECT_EQ(modeOf(journal()), 0600u);
  EXPECT_EQ(modeOf(directory()), 0700u);
  EXPECT_EQ(modeOf(directory().parent_path()), 0700u);  // a missing parent is private too

  const JSONValue stored = parseJSON(readFile(journal()));
  ASSERT_TRUE(stored.isObject());
  EXPECT_EQ(stored.dictionary().size(), 4u);
  EXPECT_EQ(BackendBinding::fromJSON(*stored.find("binding")), binding());
  EXPECT_EQ(stored.text("token", ""), kToken);
  EXPECT_EQ(stored.number("expectedRevision", -1), 7);
  const std::string operationId = stored.text("operationId", "");
  EXPECT_TRUE(isUUIDText(operationId));
  EXPECT_EQ(operationId.find_first_of("abcdef"), std::string::npos) << "the upper-case form";
  EXPECT_EQ(result, "undone " + operationId);

  // A second undo of another token keeps its own journal, and the first
  // token's undo is answered from its receipt.
  auto again = make();
  EXPECT_EQ(outcome(again, kToken, false), result);
  EXPECT_EQ(ledger.calls.back(), "receipt " + operationId);
  EXPECT_TRUE(outcome(again, "undo_tok_2", true) == "none");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory()), {}), 1);
}

TEST_F(CorrectionUndo, OnlyAReceiptThatProvesThisUndoIsAccepted) {
  using Bend = std::function<void(JSONValue::Object&)>;
  auto result = [](JSONValue::Object& a) -> JSONValue::Object& { return *a["result"].mutableObject(); };
  struct Case {
    const char* name;
    Bend bend;
    bool proves;
  } cases[] = {
      {"as the backend answers it", [](JSONValue::Object&) {}, true},
      {"with members besides", [](JSONValue::Object& a) { a["extra"] = 1; }, true},
      {"of another generation", [](JSONValue::Object& a) { a["generation"] = "gen_2"; }, false},
      {"without a generation", [](JSONValue::Object& a) { a.erase("generation"); }, false},
      {"of another operation", [](JSONValue::Object& a) { a["operationId"] = "0C1E5B3A-6F2D-4B8E-9A7C-1D2E3F405162"; },
       false},
      {"of another action", [](JSONValue::Object& a) { a["action"] = "rename-matter"; }, false},
      {"without a result", [](JSONValue::Object& a) { a.erase("result"); }, false},
      {"with a result that is no object", [](JSONValue::Object& a) { a["result"] = "undone"; }, false},
      {"of another token", [&](JSONValue::Object& a) { result(a)["undoToken"] = "undo_tok_2"; }, false},
      {"with the token as a number", [&](JSONValue::Object& a) { result(a)["undoToken"] = 1; }, false},
      {"not undone", [&](JSONValue::Object& a) { result(a)["state"] = "applied"; }, false},
      {"without a state", [&](JSONValue::Object& a) { result(a).erase("state"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.path() / "capture");
    ledger = Ledger();
    journalEarlier(record(binding(), kToken, kJournaledId, 7));
    ledger.receipts[kJournaledId] = Ledger::receipt(kJournaledId, kToken, 8);
    ledger.bendReceipt = [&](JSONValue& answer) { c.bend(*answer.mutableObject()); };
    auto undo = make();
    EXPECT_EQ(outcome(undo, kToken, false),
              c.proves ? std::string("undone ") + kJournaledId : "invalid_activity_receipt unknown");
  }
  // An answer that is not an object at all.
  ledger.bendReceipt = [](JSONValue& answer) { answer = JSONValue::array({1}); };
  auto undo = make();
  EXPECT_EQ(outcome(undo, kToken, false), "invalid_activity_receipt unknown");
}

TEST_F(CorrectionUndo, AJournalThatIsNotThisUndosIsNeverSent) {
  const std::string journaled = kJournaledId;
  struct Case {
    const char* name;
    std::function<void(CorrectionUndo&)> plant;
    std::string outcome;  // a prefix of it
  } cases[] = {
      {"of another generation",
       [&](CorrectionUndo& t) { t.journalEarlier(record(binding("gen_2"), kToken, journaled, 7)); },
       "correction_binding_mismatch"},
      {"of another account",
       [&](CorrectionUndo& t) { t.journalEarlier(record(binding("gen_1", "acct_2"), kToken, journaled, 7)); },
       "correction_binding_mismatch"},
      {"of another token", [&](CorrectionUndo& t) { t.journalEarlier(record(binding(), "undo_tok_2", journaled, 7)); },
       "correction_binding_mismatch"},
      {"with an operation id that is no UUID",
       [&](CorrectionUndo& t) { t.journalEarlier(record(binding(), kToken, "op_1", 7)); },
       "correction_binding_mismatch"},
      {"with a negative revision", [&](CorrectionUndo& t) { t.journalEarlier(record(binding(), kToken, journaled, -1)); },
       "correction_binding_mismatch"},
      {"without its token",
       [&](CorrectionUndo& t) {
         JSONValue stored = record(binding(), kToken, journaled, 7);
         stored.mutableObject()->erase("token");
         t.journalEarlier(stored);
       },
       "other "},
      {"that is not JSON", [](CorrectionUndo& t) { t.plant("{\"bin"); },
       "other "},
      {"over the size cap",
       [&](CorrectionUndo& t) {
         std::string bytes = writeJSON(record(binding(), kToken, journaled, 7));
         bytes.resize(NativeJournaledActivityCorrectionUndo::mostJournalBytes + 1, ' ');
         t.plant(bytes);
       },
       "other "},
      {"a link to a journal of this undo",
       [&](CorrectionUndo& t) {
         std::filesystem::create_directories(t.directory());
         writeFile(t.folder / "elsewhere.json", writeJSON(record(binding(), kToken, journaled, 7)));
         std::filesystem::create_symlink(t.folder / "elsewhere.json", t.journal());
       },
       "other "},
      {"a folder", [](CorrectionUndo& t) { std::filesystem::create_directories(t.journal()); }, "other "},
  };
  for (const Case& c : cases) {
    for (bool recovering : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (recovering ? ", recovering" : ""));
      std::filesystem::remove_all(folder.path() / "capture");
      std::filesystem::remove(folder / "elsewhere.json");
      ledger = Ledger();
      ledger.receipts[journaled] = Ledger::receipt(journaled, kToken, 8);
      c.plant(*this);
      auto contents = [&] { return std::filesystem::is_directory(journal()) ? "a folder" : readFile(journal()); };
      const std::string before = contents();
      auto undo = make();
      const std::string result = outcome(undo, kToken, recovering);
      EXPECT_TRUE(result.starts_with(c.outcome)) << result;
      EXPECT_TRUE(ledger.calls.empty());
      EXPECT_EQ(contents(), before) << "the journal is left as it was";
    }
  }
}

TEST_F(CorrectionUndo, NothingIsSentUnlessTheJournalIsOnDisk) {
  struct Case {
    const char* name;
    const char* failing;  // the file call that fails
    std::string outcome;  // a prefix of it
    bool inPlace;         // the journal got in place before the failure
  } cases[] = {
      {"the file cannot be created", "open file", "other ", false},
      {"the file cannot be written", "write", "other ", false},
      {"the file cannot be flushed", "fsync file", "correction_journal_write_failed", false},
      {"the file cannot be renamed into place", "rename", "other ", false},
      {"the folder cannot be flushed", "fsync folder", "correction_journal_write_failed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.path() / "capture");
    ledger = Ledger();
    testing::FaultyFileCalls files;
    files.failWhileNamed({c.failing}, EIO);
    auto undo = make(files);
    const std::string result = outcome(undo, kToken, false);
    EXPECT_TRUE(result.starts_with(c.outcome)) << result;
    EXPECT_EQ(ledger.calls, std::vector<std::string>{"revision"});
    EXPECT_EQ(std::filesystem::exists(journal()), c.inPlace);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), c.inPlace ? 1u : 0u) << "no temporary file is left";

    // The next undo of the token finishes it, once.
    files.heal();
    const std::string next = outcome(undo, kToken, false);
    EXPECT_TRUE(next.starts_with("undone ")) << next;
    std::size_t submissions = 0;
    for (const std::string& call : ledger.calls) submissions += call.starts_with("submit") ? 1 : 0;
    EXPECT_EQ(submissions, 1u);
  }
}

}  // namespace
}  // namespace kw
