#include "features/webhooks/NativeJournaledWebhookConfiguration.h"

#include <cmath>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "backend/session/NativeBackendSession.h"
#include "support/base/UUID.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

namespace {

constexpr double mostRevision = 9'007'199'254'740'991.0;  // 2^53 - 1

// Clears the owner's busy flag on every way out of an operation.
class BusyScope {
 public:
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

const char* const patchKeys[] = {"url",
                                 "bearerToken",
                                 "signingSecret",
                                 "enabled",
                                 "preset",
                                 "detailLevel",
                                 "handlingInstructions",
                                 "openClawTarget",
                                 "openClawAgentId",
                                 "openClawChannel",
                                 "openClawTo",
                                 "scopes"};

bool isPatchKey(const std::string& key) {
  for (const char* allowed : patchKeys) {
    if (key == allowed) return true;
  }
  return false;
}

bool isCredentialKey(const std::string& key) { return key == "url" || key == "bearerToken" || key == "signingSecret"; }

bool isWholeRevision(const JSONValue* value) {
  if (value == nullptr) return false;
  const std::optional<double> number = value->number();
  return number && std::isfinite(*number) && *number >= 0 && *number <= mostRevision && std::trunc(*number) == *number;
}

// A credential member of a patch: its string, the held value, or "".
std::string credentialMember(const JSONValue::Object& patch, const char* key, const std::string* held) {
  const auto found = patch.find(key);
  if (found != patch.end()) {
    if (found->second.string() == nullptr) throw BackendFailure("invalid_webhook_connection");
    return *found->second.string();
  }
  return held != nullptr ? *held : std::string();
}

}  // namespace

NativeJournaledWebhookConfiguration::NativeJournaledWebhookConfiguration(BackendBinding binding,
                                                                         const std::filesystem::path& directory,
                                                                         Operations operations, FileCalls& calls)
    : binding_(std::move(binding)),
      journal_(directory / journalFileName, mostJournalBytes, calls),
      operations_(std::move(operations)) {
  const std::optional<JSONValue> stored = journal_.read();
  if (!stored) return;
  const JSONRecordReader reader(*stored, "");
  const BackendBinding storedBinding = BackendBinding::fromJSON(reader.required("binding"), "binding");
  Pending record;
  record.operationId = reader.string("operationId");
  record.revision = reader.integer("revision");
  record.policy = reader.required("policy");
  if (!(storedBinding == binding_) || record.revision < 0 || !isUUIDText(record.operationId)) {
    throw BackendFailure("invalid_webhook_journal");
  }
  NativeBackendSession::validateWebhookPolicy(record.policy);
  pending_ = std::move(record);
}

JSONValue NativeJournaledWebhookConfiguration::defaults(const std::string& connectionId) {
  return JSONValue::object({{"enabled", false},
                            {"connectionId", connectionId},
                            {"preset", "generic"},
                            {"detailLevel", "full"},
                            {"handlingInstructions", ""},
                            {"openClawTarget", "agent"},
                            {"openClawAgentId", ""},
                            {"openClawChannel", ""},
                            {"openClawTo", ""},
                            {"scopes", JSONValue::object({{"activityCards", true},
                                                          {"dailyRecaps", true},
                                                          {"weeklyRecaps", true}})}});
}

Task<void> NativeJournaledWebhookConfiguration::ensureCredential() {
  if (credentialLoaded_) co_return;
  // A failed read leaves the flag down, so the next call reads again.
  auto load = operations_.loadCredential();
  credential_ = co_await load;
  credentialLoaded_ = true;
}

Task<void> NativeJournaledWebhookConfiguration::readCurrent() {
  auto read = operations_.read();
  JSONValue value = co_await read;
  const JSONValue* generation = value.find("generation");
  if (generation == nullptr || generation->string() == nullptr || *generation->string() != binding_.generation ||
      !isWholeRevision(value.find("revision"))) {
    throw BackendFailure("invalid_webhook_policy");
  }
  const JSONValue* found = value.find("policy");
  JSONValue policy = found != nullptr ? *found : JSONValue();
  if (!policy.isNull()) NativeBackendSession::validateWebhookPolicy(policy);
  revision_ = static_cast<std::int64_t>(*value.find("revision")->number());
  policy_ = std::move(policy);
  if (!policy_.isNull()) co_await ensureCredential();
  // The backend already holds the journaled change (its answer was lost, or
  // the program stopped before the journal went): acknowledge it here.
  if (pending_ && revision_ == pending_->revision + 1 && policy_ == pending_->policy) clear();
}

Task<void> NativeJournaledWebhookConfiguration::resume() {
  if (busy) throw BackendFailure("webhook_busy");
  BusyScope scope(busy);
  co_await readCurrent();
  if (pending_) co_await sendPending();
}

Task<void> NativeJournaledWebhookConfiguration::refresh() {
  if (busy) co_return;
  BusyScope scope(busy);
  co_await readCurrent();
}

Task<void> NativeJournaledWebhookConfiguration::update(JSONValue patch) {
  if (busy) throw BackendFailure("webhook_busy");
  BusyScope scope(busy);
  co_await readCurrent();
  // One change at a time: a new one waits until the journaled one is
  // acknowledged.
  if (pending_) throw BackendFailure("webhook_configuration_pending");
  const JSONValue::Object* members = patch.object();
  if (members == nullptr || members->empty()) throw BackendFailure("invalid_webhook_policy");
  for (const auto& [key, value] : *members) {
    if (!isPatchKey(key)) throw BackendFailure("invalid_webhook_policy");
  }
  if (!credential_) co_await ensureCredential();

  JSONValue merged = policy_.isNull() ? defaults(credential_ ? credential_->connectionId : makeUUID()) : policy_;
  JSONValue::Object& fields = *merged.mutableObject();
  for (const auto& [key, value] : *members) {
    if (isCredentialKey(key)) continue;
    if (key == "scopes" && value.isObject()) {
      JSONValue::Object& scopes = *fields["scopes"].mutableObject();
      for (const auto& [name, enabled] : value.dictionary()) scopes.insert_or_assign(name, enabled);
      continue;
    }
    fields.insert_or_assign(key, value);
  }
  const std::string url = credentialMember(*members, "url", credential_ ? &credential_->url : nullptr);
  const std::string token = credentialMember(*members, "bearerToken", credential_ ? &credential_->bearerToken : nullptr);
  const std::string secret =
      credentialMember(*members, "signingSecret", credential_ ? &credential_->signingSecret : nullptr);
  const std::string* preset = fields["preset"].string();
  const std::string* target = fields["openClawTarget"].string();
  if (preset == nullptr || target == nullptr) throw BackendFailure("invalid_webhook_policy");

  // A new address, preset, target or secret is a new connection: tasks made
  // for the old one are then refused instead of reaching the new receiver.
  const bool sameConnection = credential_ && credential_->url == url && credential_->preset == *preset &&
                              credential_->openClawTarget == *target && credential_->bearerToken == token &&
                              credential_->signingSecret == secret;
  const std::string connectionId = sameConnection ? credential_->connectionId : makeUUID();
  fields.insert_or_assign("connectionId", connectionId);
  NativeBackendSession::validateWebhookPolicy(merged);
  NativeWebhookCredential made{connectionId, url, *preset, *target, token, secret};
  made.validate();
  if (fields["enabled"].boolean() == true && url.empty()) throw BackendFailure("invalid_webhook_connection");

  auto store = operations_.saveCredential(made);
  co_await store;
  credential_ = std::move(made);
  credentialLoaded_ = true;
  pending_ = Pending{makeUUID(), revision_, std::move(merged)};
  save();
  co_await sendPending();
}

Task<void> NativeJournaledWebhookConfiguration::sendPending() {
  if (!pending_) co_return;
  const Pending record = *pending_;
  auto configure = operations_.configure(record.policy, record.revision, record.operationId);
  JSONValue receipt = co_await configure;
  const JSONValue* generation = receipt.find("generation");
  const JSONValue* revision = receipt.find("revision");
  const JSONValue* policy = receipt.find("policy");
  if (generation == nullptr || generation->string() == nullptr || *generation->string() != binding_.generation ||
      revision == nullptr || revision->number() != static_cast<double>(record.revision + 1) || policy == nullptr ||
      !(*policy == record.policy)) {
    throw BackendFailure("invalid_webhook_receipt");
  }
  revision_ = record.revision + 1;
  policy_ = record.policy;
  clear();
}

void NativeJournaledWebhookConfiguration::save() {
  journal_.save(JSONValue::object({{"binding", binding_.json()},
                                   {"operationId", pending_->operationId},
                                   {"revision", JSONValue(pending_->revision)},
                                   {"policy", pending_->policy}}));
}

void NativeJournaledWebhookConfiguration::clear() {
  journal_.clear();
  pending_.reset();
}

JSONValue NativeJournaledWebhookConfiguration::publicSettings() const {
  JSONValue settings =
      policy_.isObject() ? policy_ : defaults(credential_ ? credential_->connectionId : "unconfigured");
  JSONValue::Object& fields = *settings.mutableObject();
  const JSONValue* policyConnection = policy_.find("connectionId");
  // The secrets show only as whether they are set.
  fields.insert_or_assign("url", credential_ ? credential_->url : std::string());
  fields.insert_or_assign("hasBearerToken", credential_.has_value() && !credential_->bearerToken.empty());
  fields.insert_or_assign("hasSigningSecret", credential_.has_value() && !credential_->signingSecret.empty());
  fields.insert_or_assign("configurationPending", pending_.has_value());
  fields.insert_or_assign("connectionReady", credential_.has_value() && policyConnection != nullptr &&
                                                 policyConnection->string() != nullptr &&
                                                 *policyConnection->string() == credential_->connectionId &&
                                                 !credential_->url.empty());
  return settings;
}

Task<NativeWebhookCredential> NativeJournaledWebhookConfiguration::credential(BackendWebhookTask task) {
  co_await ensureCredential();
  if (task.generation() != binding_.generation || !credential_ || task.connectionId() != credential_->connectionId) {
    throw BackendFailure("webhook_not_authorized");
  }
  co_return *credential_;
}

}  // namespace kw
