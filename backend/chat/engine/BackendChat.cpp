#include "backend/chat/engine/BackendChat.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <exception>

#include "backend/chat/ChatCancel.h"
#include "backend/failure/BackendFailure.h"
#include "backend/vault/KeychainBackendStore.h"
#include "support/async/Async.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

constexpr std::size_t kChatAnswerCap = 1048576;

BackendFailure invalidChatRules() { return BackendFailure("invalid_chat_rules"); }
BackendFailure staleInvocation() { return BackendFailure("stale_chat_invocation", std::nullopt, true); }
BackendFailure invalidReceipt() { return BackendFailure("invalid_receipt", std::nullopt, true); }

std::optional<ChatRecovery> queryWhen(bool commands) {
  return commands ? std::optional<ChatRecovery>(ChatRecovery::query) : std::nullopt;
}

// A receipt a command carries, read as the backend's would be: written out
// and read back with the strict reader, whose errors pass through.
ChatReceipt receiptOf(const JSONValue* value) {
  return ChatReceipt::read(parseJSON(writeJSON(value ? *value : JSONValue())));
}

const std::string* stringMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member ? member->string() : nullptr;
}

// The phase of the first entry in the rules' state: "waiting" there means
// they parked a non-final receipt and want nothing more.
bool parkedWaiting(const ChatRules& rules) {
  const JSONValue* entries = rules.state().find("entries");
  if (!entries || !entries->array() || entries->values().empty()) return false;
  const std::string* phase = stringMember(entries->values().front(), "phase");
  return phase && *phase == "waiting";
}

HttpRequest chatRequest(const BackendClient& client, std::string method, std::string_view path,
                        std::optional<std::string> body) {
  return BackendClient::standardRequest(std::move(method), appendingPathComponent(client.binding().endpoint, path),
                                        client.token(), client.clientLocale(), std::move(body));
}

Task<void> writeJournal(std::shared_ptr<ChatReceiptJournal> journal, std::string kind, PendingChat pending,
                        std::optional<ChatReceipt> receipt, BackendBinding binding) {
  // A client made without a vault cannot keep a chat: nothing may be sent.
  if (!journal) throw BackendFailure("vault_access_failed");
  if (kind == "pending") {
    auto write = journal->save(pending);
    co_await write;
  } else if (kind == "receipt") {
    auto write = journal->record(*receipt, binding);
    co_await write;
  } else if (kind == "rejection") {
    auto write = journal->rejectConsent(pending);
    co_await write;
  } else {
    throw invalidChatRules();
  }
}

// What one command did: the receipt that ends the call, or none to go on
// with the queue, to which it appended the rules' answers.
using Step = std::optional<ChatReceipt>;

Task<Step> writeJournalCommand(const BackendChat& chat, const PendingChat& pending, ChatRules& rules,
                               const JSONValue& command, std::vector<JSONValue>& queue) {
  const BackendClient& client = *chat.client();
  const JSONValue operationId(pending.operationId);
  const JSONValue* record = command.find("record");
  const JSONValue recordValue = record ? *record : JSONValue();
  const std::string* kindText = stringMember(recordValue, "kind");
  const std::string kind = kindText ? *kindText : std::string();
  std::optional<ChatReceipt> journaled;
  if (kind == "receipt") journaled = receiptOf(recordValue.find("receipt"));
  std::exception_ptr writeError;
  bool cancelled = false;
  try {
    auto write = writeJournal(client.journal(), kind, pending, journaled, client.binding());
    co_await write;
  } catch (const CancellationError&) {
    writeError = std::current_exception();
    cancelled = true;
  } catch (...) {
    writeError = std::current_exception();
  }
  // The vault answers a call cancelled during its write with a failure of
  // its own: the call still ends as the cancellation it is, not as a
  // receipt that could not be kept for somebody to query.
  if (writeError && !cancelled) cancelled = co_await isCancelled();
  if (writeError) {
    rules.step("journal", {{"operationId", operationId}, {"record", recordValue}, {"outcome", "unknown"}});
    if (!journaled || cancelled) std::rethrow_exception(writeError);
    std::vector<JSONValue> query = rules.step("query", {{"operationId", operationId}});
    throw BackendFailure("receipt_not_persisted", std::nullopt, true, std::nullopt, queryWhen(!query.empty()));
  }
  for (JSONValue& next :
       rules.step("journal", {{"operationId", operationId}, {"record", recordValue}, {"outcome", "saved"}})) {
    queue.push_back(std::move(next));
  }
  // The rules park a non-final receipt in "waiting" and want nothing more.
  if (journaled && parkedWaiting(rules)) co_return journaled;
  co_return std::nullopt;
}

Task<Step> sendRequestCommand(const BackendChat& chat, const PendingChat& pending, ChatRules& rules,
                              const JSONValue& command, std::vector<JSONValue>& queue) {
  const BackendClient& client = *chat.client();
  const JSONValue operationId(pending.operationId);
  const std::string* method = stringMember(command, "method");
  const std::string* path = stringMember(command, "path");
  if (!method || !path || path->empty() || path->front() != '/') throw invalidChatRules();
  std::optional<std::string> body;
  const JSONValue* bodyValue = command.find("body");
  if (bodyValue && !bodyValue->isNull()) body = writeJSON(*bodyValue);
  HttpRequest request = chatRequest(client, *method, std::string_view(*path).substr(1), std::move(body));
  std::optional<BackendFailure> failure;
  try {
    auto send = BackendClient::response(std::move(request), client.session(), true, kChatAnswerCap, nullptr);
    std::string data = co_await send;
    for (JSONValue& next : chat.acceptChat(data, pending, rules)) queue.push_back(std::move(next));
    co_return std::nullopt;
  } catch (const BackendFailure& e) {
    failure = e;
  }
  if (failure->outcomeUnknown()) {
    std::vector<JSONValue> uncertain = rules.step("uncertain", {{"operationId", operationId}});
    throw BackendFailure(failure->code(), failure->status(), true, failure->osStatus(), queryWhen(!uncertain.empty()));
  }
  std::vector<JSONValue> rejected = rules.step("rejected", {{"operationId", operationId},
                                                            {"status", JSONValue(failure->status().value_or(0))},
                                                            {"code", JSONValue(failure->code())}});
  if (!rejected.empty()) {
    for (JSONValue& next : rejected) queue.push_back(std::move(next));
    co_return std::nullopt;
  }
  if (failure->status() == 404 && failure->code() == "operation_not_found") {
    bool released = false;
    for (const JSONValue& next : rules.step("not_found", {{"operationId", operationId}})) {
      const std::string* nextType = stringMember(next, "type");
      if (nextType && *nextType == "release_wait") released = true;
    }
    throw BackendFailure("operation_not_found", 404, false, std::nullopt,
                         released ? std::optional<ChatRecovery>(ChatRecovery::nextPending) : std::nullopt);
  }
  throw *failure;
}

// "show" always ends the call: with its receipt, or with its error.
ChatReceipt showCommand(const JSONValue& command) {
  const JSONValue* receipt = command.find("receipt");
  if (!receipt || receipt->isNull()) {
    const std::string* error = stringMember(command, "error");
    throw BackendFailure(error ? *error : "invalid_chat_rules", 403, false);
  }
  return receiptOf(receipt);
}

Task<ChatReceipt> executeCall(BackendChat chat, PendingChat pending, ChatRules& rules,
                              std::vector<JSONValue> commands) {
  std::deque<JSONValue> queue(std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end()));
  if (queue.empty()) throw staleInvocation();
  while (!queue.empty()) {
    co_await checkCancellation();
    JSONValue command = std::move(queue.front());
    queue.pop_front();
    const std::string* type = stringMember(command, "type");
    if (!type) throw invalidChatRules();
    if (*type == "show") co_return showCommand(command);
    if (*type != "write_journal" && *type != "send_request") throw invalidChatRules();
    std::vector<JSONValue> more;
    auto carry = *type == "write_journal" ? writeJournalCommand(chat, pending, rules, command, more)
                                          : sendRequestCommand(chat, pending, rules, command, more);
    Step ended = co_await carry;
    if (ended) co_return std::move(*ended);
    for (JSONValue& next : more) queue.push_back(std::move(next));
  }
  // The rules answer every event of an invalidated call with nothing.
  throw staleInvocation();
}

Task<ChatReceipt> submitCall(BackendChat chat, PendingChat pending) {
  chat.validate(pending);
  ChatRules rules = chat.makeRules();
  std::vector<JSONValue> commands = rules.step("send", {{"operation", ChatRules::json(pending)}});
  auto run = chat.executeChat(pending, rules, std::move(commands));
  co_return co_await run;
}

Task<ChatReceipt> receiptCall(BackendChat chat, PendingChat pending) {
  chat.validate(pending);
  ChatRules rules = chat.makeRules();
  std::vector<JSONValue> commands = rules.restart({pending});
  auto run = chat.executeChat(pending, rules, std::move(commands));
  co_return co_await run;
}

Task<ChatReceipt> cancelCall(BackendChat chat, PendingChat pending) {
  chat.validate(pending);
  const BackendClient& client = *chat.client();
  ChatRules rules = chat.makeRules();
  // The restart makes the chat the one being read back, so that the rules
  // take the receipt the cancel answer carries; its GET is not sent.
  rules.restart({pending});
  std::string body = writeJSON(ChatCancel::make(client.binding().generation).json());
  HttpRequest request = chatRequest(client, "POST", "v1/chat/jobs/" + pending.operationId + "/cancel", std::move(body));
  auto send = BackendClient::response(std::move(request), client.session(), true, kChatAnswerCap, nullptr);
  std::string data = co_await send;
  std::vector<JSONValue> commands = chat.acceptChat(data, pending, rules);
  auto run = chat.executeChat(pending, rules, std::move(commands));
  co_return co_await run;
}

Task<ChatReceipt> waitCall(BackendChat chat, PendingChat pending, std::int64_t maxPolls, double interval) {
  if (maxPolls < 1 || maxPolls > 120 || !std::isfinite(interval) || interval < 0 || interval > 5) {
    throw BackendFailure("invalid_poll_limit");
  }
  const auto pause = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(interval));
  for (std::int64_t polls = 0;; ++polls) {
    co_await checkCancellation();
    auto read = receiptCall(chat, pending);
    ChatReceipt receipt = co_await read;
    if (receipt.terminal()) co_return receipt;
    if (polls + 1 >= maxPolls) throw BackendFailure("outcome_unknown", std::nullopt, true);
    co_await sleep(pause);
  }
}

Task<std::vector<PendingChat>> pendingCall(BackendChat chat) {
  const BackendClient& client = *chat.client();
  if (!client.journal()) co_return std::vector<PendingChat>{};
  auto list = client.journal()->pending(client.binding());
  std::vector<PendingChat> chats = co_await list;
  for (const PendingChat& pending : chats) chat.validate(pending);
  co_return chats;
}

Task<std::optional<PendingChat>> nextPendingCall(BackendChat chat, std::set<std::string> excluding) {
  ChatRules rules = chat.makeRules();
  auto list = pendingCall(chat);
  std::vector<PendingChat> chats = co_await list;
  std::vector<PendingChat> remaining;
  for (const PendingChat& pending : chats) {
    if (!excluding.contains(pending.operationId)) remaining.push_back(pending);
  }
  std::vector<JSONValue> commands = rules.restart(remaining);
  if (commands.empty()) co_return std::nullopt;
  const std::string* id = stringMember(commands.front(), "operationId");
  if (!id) co_return std::nullopt;
  for (const PendingChat& pending : chats) {
    if (pending.operationId == *id) co_return pending;
  }
  co_return std::nullopt;
}

// The vault behind a client's journal; none for any other journal.
std::shared_ptr<KeychainBackendStore> vaultOf(const BackendClient& client) {
  return std::dynamic_pointer_cast<KeychainBackendStore>(client.journal());
}

Task<void> forgetCall(BackendChat chat, PendingChat pending) {
  chat.validate(pending);
  const std::shared_ptr<KeychainBackendStore> vault = vaultOf(*chat.client());
  if (!vault) co_return;
  auto forget = vault->forgetCompleted(std::move(pending));
  co_await forget;
}

Task<std::vector<PendingChat>> completedCall(BackendChat chat) {
  const std::shared_ptr<KeychainBackendStore> vault = vaultOf(*chat.client());
  if (!vault) co_return std::vector<PendingChat>{};
  auto list = vault->completed(chat.client()->binding());
  co_return co_await list;
}

}  // namespace

ChatRules BackendChat::makeRules() const { return ChatRules(client_->binding(), client_->chatInvocation(), rules_); }

void BackendChat::validate(const PendingChat& pending) const {
  if (!(pending.binding == client_->binding())) throw BackendFailure("binding_mismatch");
  pending.validate();
}

Task<ChatReceipt> BackendChat::executeChat(PendingChat pending, ChatRules& rules,
                                           std::vector<JSONValue> commands) const {
  return executeCall(*this, std::move(pending), rules, std::move(commands));
}

std::vector<JSONValue> BackendChat::acceptChat(const std::string& data, const PendingChat& pending,
                                               ChatRules& rules) const {
  std::optional<ChatReceipt> receipt;
  try {
    receipt = ChatReceipt::read(parseJSON(data));
  } catch (const std::exception&) {
    throw invalidReceipt();
  }
  std::vector<JSONValue> commands =
      rules.step("receipt", {{"operationId", JSONValue(pending.operationId)}, {"receipt", ChatRules::json(*receipt)}});
  if (commands.empty()) throw invalidReceipt();
  return commands;
}

Task<ChatReceipt> BackendChat::submit(PendingChat pending) const { return submitCall(*this, std::move(pending)); }

Task<ChatReceipt> BackendChat::receipt(PendingChat pending) const { return receiptCall(*this, std::move(pending)); }

Task<ChatReceipt> BackendChat::cancel(PendingChat pending) const { return cancelCall(*this, std::move(pending)); }

Task<ChatReceipt> BackendChat::wait(PendingChat pending, std::int64_t maxPolls, double interval) const {
  return waitCall(*this, std::move(pending), maxPolls, interval);
}

Task<std::vector<PendingChat>> BackendChat::pendingOperations() const { return pendingCall(*this); }

Task<std::optional<PendingChat>> BackendChat::nextPendingOperation(std::set<std::string> excluding) const {
  return nextPendingCall(*this, std::move(excluding));
}

void BackendChat::invalidateChatCalls() const { client_->chatInvocation().advance(); }

Task<void> BackendChat::forgetCompleted(PendingChat pending) const { return forgetCall(*this, std::move(pending)); }

Task<std::vector<PendingChat>> BackendChat::completedOperations() const { return completedCall(*this); }

}  // namespace kw
