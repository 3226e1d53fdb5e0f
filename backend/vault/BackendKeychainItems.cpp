#include "backend/vault/BackendKeychainItems.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string_view>

#include "backend/chat/ChatWire.h"
#include "backend/failure/BackendFailure.h"
#include "backend/transport/BackendClient.h"
#include "support/base/Digest.h"
#include "support/base/SecureRandom.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

using platform::ItemTag;

BackendFailure invalidRecord() { return BackendFailure("vault_invalid_record"); }

BackendFailure accessFailed(std::optional<std::int32_t> status) {
  return BackendFailure("vault_access_failed", std::nullopt, false, status);
}

// Store failures become "vault_access_failed" with the store's status.
template <class F>
auto storeCall(F call) -> decltype(call()) {
  try {
    return call();
  } catch (const platform::ItemStoreError& e) {
    throw accessFailed(e.status());
  }
}

// Reads a stored record. Whatever keeps the data from being read as the
// record (not JSON, a missing or mistyped key, a nested record that breaks
// its wire form) is "vault_invalid_record", and so is a version other than 1
// unless `anyVersion` lets the caller judge it; the rules of the records are
// applied afterwards, outside, so that their own failures pass unchanged.
template <class F>
auto decoding(const std::string& data, F read, std::int64_t* anyVersion = nullptr)
    -> decltype(read(std::declval<const JSONRecordReader&>())) {
  JSONValue value = BackendKeychainItems::decode(data);
  try {
    JSONRecordReader reader(value, "");
    std::int64_t version = reader.integer("version");
    if (anyVersion) {
      *anyVersion = version;
    } else if (version != 1) {
      throw invalidRecord();
    }
    return read(reader);
  } catch (const JSONRecordError&) {
    throw invalidRecord();
  } catch (const BackendFailure&) {
    throw invalidRecord();
  }
}

// The encoder of names and tags: compact, keys sorted, "/" as "\/". Stored
// item names depend on it byte for byte.
std::string namingJSON(const JSONValue& value) {
  JSONWriteOptions options;
  options.escapeSlash = true;
  return writeJSON(value, options);
}

// A record: {"version": 1, ...fields}.
std::string envelope(std::initializer_list<std::pair<const std::string, JSONValue>> fields) {
  JSONValue::Object object(fields);
  object.emplace("version", JSONValue(std::int64_t{1}));
  return writeJSON(JSONValue(std::move(object)));
}

// What a keyring manager shows for an item: its kind, never its content.
std::string labelFor(std::string_view account) {
  static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
      {"connection", "connection"},
      {"pairing", "pairing"},
      {"empty-profile", "empty profile"},
      {":session", "session"},
      {":local-hook-token", "local hook token"},
      {":local-webhook", "local webhook"},
      {":operation:", "chat operation"},
      {":terminal:", "chat receipt"},
      {":rejected:", "chat rejection"},
      {":paid-activity:", "activity job"},
      {":onboarding-check", "onboarding check"},
      {":welcome:", "welcome shown"},
  };
  // Per-binding accounts are the 64-digit prefix followed by the kind.
  std::string_view kind = account.size() > 64 && account[64] == ':' ? account.substr(64) : account;
  for (const auto& [name, label] : kinds) {
    const bool perBinding = name.front() == ':';
    if (perBinding ? kind.starts_with(name) : kind == name) return "Kelwick backend: " + std::string(label);
  }
  return "Kelwick backend";
}

// The three items that exist at most once per profile.
struct FixedItem {
  const char* account;
  const char* payloadKey;
  const char* conflict;
};
constexpr FixedItem kConnection{"connection", "credential", "connection_already_configured"};
constexpr FixedItem kPairing{"pairing", "pending", "pairing_in_progress"};
constexpr FixedItem kEmptyProfile{"empty-profile", "pending", "profile_preparation_in_progress"};

template <class P>
std::optional<P> readFixed(const BackendKeychainItems& items, const FixedItem& item) {
  std::optional<std::string> data = items.read(item.account);
  if (!data) return std::nullopt;
  P payload = decoding(*data, [&](const JSONRecordReader& r) {
    return P::fromJSON(r.required(item.payloadKey), r.pathOf(item.payloadKey));
  });
  // A stored payload that breaks its rules fails with the rule's own code.
  payload.validate();
  return payload;
}

template <class P>
void saveFixed(const BackendKeychainItems& items, const FixedItem& item, const P& payload) {
  JSONValue json = payload.json();
  if (items.add(item.account, envelope({{item.payloadKey, json}}), BackendKeychainItems::tag(json))) return;
  std::optional<P> stored = readFixed<P>(items, item);
  if (!stored || !(*stored == payload)) throw BackendFailure(item.conflict);
}

template <class P>
void finishFixed(const BackendKeychainItems& items, const FixedItem& item, const P& payload) {
  std::optional<P> stored = readFixed<P>(items, item);
  if (!stored || !(*stored == payload)) return;
  items.removeIfTag(item.account, BackendKeychainItems::tag(payload.json()));
}

bool isHookToken(const std::string& token) { return token.size() == 43 && ChatWire::identity(token, 43); }

constexpr std::int64_t kRejectedStatus = 403;
constexpr const char* kRejectedCode = "model_sharing_not_authorized";

}  // namespace

// ----------------------------------------------------------------- primitives

std::optional<std::string> BackendKeychainItems::read(const std::string& account) const {
  return storeCall([&] { return store_->read(service_, account); });
}

std::vector<std::string> BackendKeychainItems::accounts(const std::string& prefix) const {
  std::vector<platform::ListedItem> listed = storeCall([&] { return store_->list(service_, prefix, false); });
  std::vector<std::string> accounts;
  for (auto& item : listed) {
    if (!item.account) throw invalidRecord();
    if (item.account->starts_with(prefix)) accounts.push_back(std::move(*item.account));
  }
  return accounts;
}

std::vector<std::pair<std::string, std::string>> BackendKeychainItems::all(const std::string& prefix) const {
  // One search that brings the values along: a read per item costs a round
  // trip to the secret service each, which a journal listing would pay
  // hundreds of times.
  std::vector<platform::ListedItem> listed = storeCall([&] { return store_->list(service_, prefix, true); });
  std::vector<std::pair<std::string, std::string>> items;
  for (auto& item : listed) {
    if (!item.account || !item.data) throw invalidRecord();
    if (item.account->starts_with(prefix)) items.emplace_back(std::move(*item.account), std::move(*item.data));
  }
  return items;
}

bool BackendKeychainItems::add(const std::string& account, const std::string& data,
                               const std::optional<ItemTag>& tag) const {
  return storeCall([&] { return store_->add(service_, account, data, tag, labelFor(account)); });
}

void BackendKeychainItems::upsert(const std::string& account, const std::string& data) const {
  if (add(account, data, std::nullopt)) return;
  storeCall([&] { store_->update(service_, account, data); });
}

void BackendKeychainItems::remove(const std::string& account) const {
  storeCall([&] { store_->remove(service_, account); });
}

void BackendKeychainItems::removeIfTag(const std::string& account, const ItemTag& tag) const {
  storeCall([&] { store_->removeIfTag(service_, account, tag); });
}

std::string BackendKeychainItems::prefix(const BackendBinding& binding) {
  binding.validate();
  return sha256Hex(namingJSON(binding.json()));
}

ItemTag BackendKeychainItems::tag(const JSONValue& payload) { return sha256(namingJSON(payload)); }

JSONValue BackendKeychainItems::decode(const std::string& data) {
  if (data.size() > maxRecordBytes) throw invalidRecord();
  std::optional<JSONValue> value = tryParseJSON(data);
  if (!value) throw invalidRecord();
  return std::move(*value);
}

// ------------------------------------------- connection, pairing, empty profile

void BackendKeychainItems::saveEmptyProfile(const PendingEmptyProfile& pending) const {
  saveFixed(*this, kEmptyProfile, pending);
}

std::optional<PendingEmptyProfile> BackendKeychainItems::pendingEmptyProfile() const {
  return readFixed<PendingEmptyProfile>(*this, kEmptyProfile);
}

void BackendKeychainItems::finishEmptyProfile(const PendingEmptyProfile& pending) const {
  finishFixed(*this, kEmptyProfile, pending);
}

void BackendKeychainItems::saveConnectionCredential(const BackendConnectionCredential& credential) const {
  saveFixed(*this, kConnection, credential);
}

std::optional<BackendConnectionCredential> BackendKeychainItems::connectionCredential() const {
  return readFixed<BackendConnectionCredential>(*this, kConnection);
}

void BackendKeychainItems::removeConnectionCredential(const BackendConnectionCredential& credential) const {
  finishFixed(*this, kConnection, credential);
}

void BackendKeychainItems::savePendingPairing(const PendingPairing& pending) const {
  saveFixed(*this, kPairing, pending);
}

std::optional<PendingPairing> BackendKeychainItems::pendingPairing() const {
  return readFixed<PendingPairing>(*this, kPairing);
}

void BackendKeychainItems::finishPairing(const PendingPairing& pending) const { finishFixed(*this, kPairing, pending); }

// ----------------------------------------------- activity and onboarding journals

namespace {

PendingActivityOperation readActivity(const std::string& data) {
  return decoding(data, [](const JSONRecordReader& r) {
    return PendingActivityOperation::fromJSON(r.required("operation"), r.pathOf("operation"));
  });
}

}  // namespace

void BackendKeychainItems::saveActivityOperation(const PendingActivityOperation& operation) const {
  operation.validate();
  const std::string account = prefix(operation.binding) + ":paid-activity:" + operation.operationId;
  JSONValue json = operation.json();
  if (add(account, envelope({{"operation", json}}), tag(json))) return;
  std::optional<std::string> stored = read(account);
  if (!stored || !(readActivity(*stored) == operation)) throw BackendFailure("operation_conflict");
}

std::vector<PendingActivityOperation> BackendKeychainItems::pendingActivityOperations(
    const BackendBinding& binding) const {
  const std::string kindPrefix = prefix(binding) + ":paid-activity:";
  std::vector<PendingActivityOperation> operations;
  for (const auto& [account, data] : all(kindPrefix)) {
    PendingActivityOperation operation = readActivity(data);
    if (!(operation.binding == binding) || account != kindPrefix + operation.operationId) throw invalidRecord();
    operation.validate();
    operations.push_back(std::move(operation));
  }
  std::stable_sort(operations.begin(), operations.end(),
                   [](const auto& a, const auto& b) { return a.operationId < b.operationId; });
  return operations;
}

void BackendKeychainItems::finishActivityOperation(const PendingActivityOperation& operation) const {
  removeIfTag(prefix(operation.binding) + ":paid-activity:" + operation.operationId, tag(operation.json()));
}

void BackendKeychainItems::saveBackendCheck(const PendingBackendCheck& check) const {
  check.validate();
  JSONValue json = check.json();
  if (add(prefix(check.binding) + ":onboarding-check", envelope({{"operation", json}}), tag(json))) return;
  std::optional<PendingBackendCheck> stored = pendingBackendCheck(check.binding);
  if (!stored || !(*stored == check)) throw BackendFailure("onboarding_check_pending");
}

std::optional<PendingBackendCheck> BackendKeychainItems::pendingBackendCheck(const BackendBinding& binding) const {
  std::optional<std::string> data = read(prefix(binding) + ":onboarding-check");
  if (!data) return std::nullopt;
  PendingBackendCheck check = decoding(*data, [](const JSONRecordReader& r) {
    return PendingBackendCheck::fromJSON(r.required("operation"), r.pathOf("operation"));
  });
  if (!(check.binding == binding)) throw invalidRecord();
  check.validate();
  return check;
}

void BackendKeychainItems::finishBackendCheck(const PendingBackendCheck& check) const {
  removeIfTag(prefix(check.binding) + ":onboarding-check", tag(check.json()));
}

bool BackendKeychainItems::welcomeWasDisplayed(const BackendBinding& binding, const std::string& welcomeId) const {
  if (!ChatWire::identity(welcomeId, 128)) throw BackendFailure("invalid_onboarding_welcome");
  std::optional<std::string> data = read(prefix(binding) + ":welcome:" + welcomeId);
  if (!data) return false;
  auto [storedBinding, storedId] = decoding(*data, [](const JSONRecordReader& r) {
    return std::pair(BackendBinding::fromJSON(r.required("binding"), r.pathOf("binding")), r.string("welcomeId"));
  });
  if (!(storedBinding == binding) || storedId != welcomeId) throw invalidRecord();
  return true;
}

void BackendKeychainItems::recordWelcomeDisplayed(const BackendBinding& binding, const std::string& welcomeId) const {
  if (!ChatWire::identity(welcomeId, 128)) throw BackendFailure("invalid_onboarding_welcome");
  std::string data = envelope({{"binding", binding.json()}, {"welcomeId", JSONValue(welcomeId)}});
  if (add(prefix(binding) + ":welcome:" + welcomeId, data, std::nullopt)) return;
  // Shown already; an item that vanished meanwhile cannot be told apart
  // from a broken one.
  if (!welcomeWasDisplayed(binding, welcomeId)) throw invalidRecord();
}

// ---------------------------------------------------------- per-binding secrets

std::string BackendKeychainItems::localHookToken(const BackendBinding& binding, bool rotate) const {
  const std::string account = prefix(binding) + ":local-hook-token";
  // Without rotation a duplicate means another caller stored the first token
  // meanwhile, and the next read returns it. A store that keeps reporting a
  // duplicate that no read can see would make that loop endless: after a few
  // rounds the store is reported as failing instead.
  for (int attempt = 0; attempt < hookTokenAttempts; ++attempt) {
    if (!rotate) {
      if (std::optional<std::string> data = read(account)) {
        auto [storedBinding, token] = decoding(*data, [](const JSONRecordReader& r) {
          return std::pair(BackendBinding::fromJSON(r.required("binding"), r.pathOf("binding")), r.string("token"));
        });
        if (!(storedBinding == binding) || !isHookToken(token)) throw invalidRecord();
        return token;
      }
    }
    std::optional<std::string> token = makeSecretToken();
    if (!token) throw BackendFailure("random_source_failed");
    std::string data = envelope({{"binding", binding.json()}, {"token", JSONValue(*token)}});
    if (add(account, data, std::nullopt)) return *token;
    if (rotate) {
      storeCall([&] { store_->update(service_, account, data); });
      return *token;
    }
  }
  throw accessFailed(std::nullopt);
}

std::optional<NativeWebhookCredential> BackendKeychainItems::localWebhookCredential(
    const BackendBinding& binding) const {
  std::optional<std::string> data = read(prefix(binding) + ":local-webhook");
  if (!data) return std::nullopt;
  auto [storedBinding, credential] = decoding(*data, [](const JSONRecordReader& r) {
    return std::pair(BackendBinding::fromJSON(r.required("binding"), r.pathOf("binding")),
                     NativeWebhookCredential::fromJSON(r.required("credential"), r.pathOf("credential")));
  });
  if (!(storedBinding == binding)) throw invalidRecord();
  credential.validate();
  return credential;
}

void BackendKeychainItems::saveLocalWebhookCredential(const BackendBinding& binding,
                                                      const std::optional<NativeWebhookCredential>& credential) const {
  const std::string account = prefix(binding) + ":local-webhook";
  if (!credential) {
    remove(account);
    return;
  }
  credential->validate();
  upsert(account, envelope({{"binding", binding.json()}, {"credential", credential->json()}}));
}

void BackendKeychainItems::saveSession(const BackendBinding& binding, const std::string& token) const {
  upsert(prefix(binding) + ":session", envelope({{"binding", binding.json()}, {"token", JSONValue(token)}}));
}

std::optional<std::string> BackendKeychainItems::session(const BackendBinding& binding) const {
  std::optional<std::string> data = read(prefix(binding) + ":session");
  if (!data) return std::nullopt;
  auto [storedBinding, token] = decoding(*data, [](const JSONRecordReader& r) {
    return std::pair(BackendBinding::fromJSON(r.required("binding"), r.pathOf("binding")), r.string("token"));
  });
  if (!(storedBinding == binding)) throw invalidRecord();
  BackendClient::validateToken(token);
  return token;
}

void BackendKeychainItems::removeSession(const BackendBinding& binding) const { remove(prefix(binding) + ":session"); }

// ------------------------------------------------------------ chat receipt journal

namespace {

PendingChat readOperation(const std::string& data, std::int64_t* anyVersion = nullptr) {
  return decoding(
      data,
      [](const JSONRecordReader& r) { return PendingChat::fromJSON(r.required("operation"), r.pathOf("operation")); },
      anyVersion);
}

// Whether the operation item holds exactly this chat in the current record
// version: a save or a rejection of anything else is a conflict.
bool holdsChat(const std::string& data, const PendingChat& chat) {
  std::int64_t version = 0;
  PendingChat stored = readOperation(data, &version);
  return version == 1 && stored == chat;
}

}  // namespace

namespace {

// The checks of a chat's terminal and rejection items, on data read one by
// one or taken from a listing.
std::optional<ChatReceipt::Status> terminalIn(const std::optional<std::string>& data, const PendingChat& chat) {
  if (!data) return std::nullopt;
  struct Stored {
    BackendBinding binding;
    std::string operationId;
    std::optional<ChatReceipt::Status> status;
  };
  Stored stored = decoding(*data, [](const JSONRecordReader& r) {
    return Stored{BackendBinding::fromJSON(r.required("binding"), r.pathOf("binding")), r.string("operationId"),
                  ChatReceipt::statusNamed(r.string("status"))};
  });
  if (!(stored.binding == chat.binding) || stored.operationId != chat.operationId || !stored.status ||
      !ChatReceipt::isFinal(*stored.status)) {
    throw invalidRecord();
  }
  return stored.status;
}

bool rejectedIn(const std::optional<std::string>& data, const PendingChat& chat) {
  if (!data) return false;
  struct Stored {
    BackendBinding binding;
    std::string operationId;
    std::int64_t status;
    std::string code;
  };
  Stored stored = decoding(*data, [](const JSONRecordReader& r) {
    return Stored{BackendBinding::fromJSON(r.required("binding"), r.pathOf("binding")), r.string("operationId"),
                  r.integer("status"), r.string("code")};
  });
  if (!(stored.binding == chat.binding) || stored.operationId != chat.operationId || stored.status != kRejectedStatus ||
      stored.code != kRejectedCode) {
    throw invalidRecord();
  }
  return true;
}

}  // namespace

std::optional<ChatReceipt::Status> BackendKeychainItems::terminal(const PendingChat& chat) const {
  return terminalIn(read(prefix(chat.binding) + ":terminal:" + chat.operationId), chat);
}

bool BackendKeychainItems::rejected(const PendingChat& chat) const {
  return rejectedIn(read(prefix(chat.binding) + ":rejected:" + chat.operationId), chat);
}

void BackendKeychainItems::save(const PendingChat& chat) const {
  chat.validate();
  const std::string account = prefix(chat.binding) + ":operation:" + chat.operationId;
  if (!add(account, envelope({{"operation", chat.json()}}), std::nullopt)) {
    std::optional<std::string> stored = read(account);
    if (!stored) throw accessFailed(std::nullopt);
    if (!holdsChat(*stored, chat)) throw BackendFailure("operation_conflict");
  }
  if (rejected(chat)) throw BackendFailure("operation_rejected");
}

void BackendKeychainItems::record(const ChatReceipt& receipt, const BackendBinding& binding) const {
  const std::string bindingPrefix = prefix(binding);
  if (receipt.generation != binding.generation) throw BackendFailure("binding_mismatch");
  std::optional<std::string> data = read(bindingPrefix + ":operation:" + receipt.operationId);
  if (!data) throw BackendFailure("missing_pending_operation");
  PendingChat chat = readOperation(*data);
  if (!(chat.binding == binding) || chat.operationId != receipt.operationId) throw invalidRecord();
  if (rejected(chat)) throw BackendFailure("receipt_conflict");
  if (!receipt.terminal()) return;
  std::string terminalData = envelope({{"binding", binding.json()},
                                       {"operationId", JSONValue(receipt.operationId)},
                                       {"status", JSONValue(std::string(ChatReceipt::rawValue(receipt.status)))}});
  if (add(bindingPrefix + ":terminal:" + receipt.operationId, terminalData, std::nullopt)) return;
  if (terminal(chat) != receipt.status) throw BackendFailure("receipt_conflict");
}

void BackendKeychainItems::rejectConsent(const PendingChat& chat) const {
  const std::string bindingPrefix = prefix(chat.binding);
  std::optional<std::string> data = read(bindingPrefix + ":operation:" + chat.operationId);
  if (!data) throw BackendFailure("missing_pending_operation");
  if (!holdsChat(*data, chat)) throw BackendFailure("operation_conflict");
  if (terminal(chat)) throw BackendFailure("operation_conflict");
  std::string rejection = envelope({{"binding", chat.binding.json()},
                                    {"operationId", JSONValue(chat.operationId)},
                                    {"status", JSONValue(kRejectedStatus)},
                                    {"code", JSONValue(kRejectedCode)}});
  if (add(bindingPrefix + ":rejected:" + chat.operationId, rejection, std::nullopt)) return;
  if (!rejected(chat)) throw invalidRecord();
}

std::vector<PendingChat> BackendKeychainItems::pending(const BackendBinding& binding) const {
  // All of the binding's items in one search: the operations, and the
  // terminal and rejection items that close them.
  const std::string bindingPrefix = prefix(binding);
  const std::string operationPrefix = bindingPrefix + ":operation:";
  std::map<std::string, std::string> items;
  for (auto& [account, data] : all(bindingPrefix + ":")) items.emplace(std::move(account), std::move(data));
  auto itemData = [&](const std::string& account) -> std::optional<std::string> {
    auto found = items.find(account);
    if (found == items.end()) return std::nullopt;
    return found->second;
  };
  std::vector<PendingChat> chats;
  for (auto item = items.lower_bound(operationPrefix); item != items.end() && item->first.starts_with(operationPrefix);
       ++item) {
    PendingChat chat = readOperation(item->second);
    if (!(chat.binding == binding) || item->first != operationPrefix + chat.operationId) throw invalidRecord();
    chat.validate();
    if (terminalIn(itemData(bindingPrefix + ":terminal:" + chat.operationId), chat)) continue;
    if (rejectedIn(itemData(bindingPrefix + ":rejected:" + chat.operationId), chat)) continue;
    chats.push_back(std::move(chat));
  }
  std::stable_sort(chats.begin(), chats.end(),
                   [](const auto& a, const auto& b) { return a.operationId < b.operationId; });
  return chats;
}

std::vector<PendingChat> BackendKeychainItems::completed(const BackendBinding& binding) const {
  const std::string bindingPrefix = prefix(binding);
  const std::string operationPrefix = bindingPrefix + ":operation:";
  std::map<std::string, std::string> items;
  for (auto& [account, data] : all(bindingPrefix + ":")) items.emplace(std::move(account), std::move(data));
  std::vector<PendingChat> chats;
  for (auto item = items.lower_bound(operationPrefix); item != items.end() && item->first.starts_with(operationPrefix);
       ++item) {
    auto terminal = items.find(bindingPrefix + ":terminal:" + item->first.substr(operationPrefix.size()));
    if (terminal == items.end()) continue;
    try {
      PendingChat chat = readOperation(item->second);
      if (!(chat.binding == binding) || item->first != operationPrefix + chat.operationId) continue;
      if (terminalIn(terminal->second, chat)) chats.push_back(std::move(chat));
    } catch (const BackendFailure& failure) {
      if (failure.code() != "vault_invalid_record") throw;
    }
  }
  return chats;
}

void BackendKeychainItems::forgetCompleted(const PendingChat& chat) const {
  if (!terminal(chat)) throw BackendFailure("operation_not_terminal");
  const std::string bindingPrefix = prefix(chat.binding);
  remove(bindingPrefix + ":operation:" + chat.operationId);
  remove(bindingPrefix + ":terminal:" + chat.operationId);
}

void BackendKeychainItems::clear(const BackendBinding& binding) const {
  for (const std::string& account : accounts(prefix(binding) + ":")) remove(account);
}

}  // namespace kw
