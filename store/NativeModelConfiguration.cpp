#include "store/NativeModelConfiguration.h"

#include <limits>
#include <system_error>

#include "backend/failure/BackendFailure.h"
#include "backend/session/BackendModelConfiguration.h"
#include "support/base/Numeric.h"
#include "support/base/UUID.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordReader.h"
#include "support/preferences/SettingsKeys.h"

namespace kw {

namespace {

[[noreturn]] void fail(const char* code) { throw BackendFailure(code); }

// A view's "revision" as an integer; none when it is not a whole number.
std::optional<std::int64_t> revisionOf(const JSONValue& view) {
  const JSONValue* revision = view.find("revision");
  return revision && revision->number() ? exactInt64(*revision->number()) : std::nullopt;
}

// Whether the view shows the change made on `revision` applied.
bool isRevisionAfter(const JSONValue& view, std::int64_t revision) {
  return revision < std::numeric_limits<std::int64_t>::max() && revisionOf(view) == revision + 1;
}

// The fields without the provider key, as the journal keeps them.
JSONValue withoutKey(JSONValue fields) {
  if (JSONValue::Object* object = fields.mutableObject()) object->erase("apiKey");
  return fields;
}

bool holdsKey(const JSONValue& fields) { return fields.isObject() && fields.find("apiKey"); }

NativeModelConfiguration::Pending readPending(const JSONValue& value) {
  const JSONRecordReader record(value, "");
  NativeModelConfiguration::Pending pending;
  pending.binding = BackendBinding::fromJSON(record.required("binding"), record.pathOf("binding"));
  pending.operationId = record.field("operationId", readJSONString);
  pending.revision = record.integer("revision");
  pending.fields = record.required("fields");
  pending.requiresKey = record.field("requiresKey", readJSONBool);
  return pending;
}

}  // namespace

JSONValue NativeModelConfiguration::Pending::json() const {
  return JSONValue::object({{"binding", binding.json()},
                            {"operationId", operationId},
                            {"revision", revision},
                            {"fields", fields},
                            {"requiresKey", requiresKey}});
}

NativeModelConfiguration::NativeModelConfiguration(BackendBinding binding, std::filesystem::path directory, Read read,
                                                   Configure configure)
    : binding_(std::move(binding)),
      file_(std::move(directory) / journalName),
      read_(std::move(read)),
      configure_(std::move(configure)) {
  std::error_code error;
  std::optional<std::string> bytes = readCheckedFile(file_, journalLimit, error, HardLinks::accept);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return;
    // A link, a folder or anything else that is no regular file, or a file
    // over the limit, is no journal of ours.
    if (error == std::errc::file_too_large || error == std::errc::too_many_symbolic_link_levels ||
        error == std::errc::invalid_argument) {
      fail("invalid_model_journal");
    }
    throw std::system_error(error, file_.string());
  }
  Pending pending = readPending(parseJSON(*bytes));
  if (pending.binding != binding_ || !isUUIDText(pending.operationId) || pending.revision < 0 ||
      holdsKey(pending.fields)) {
    fail("invalid_model_journal");
  }
  BackendModelConfiguration::validateFields(pending.fields);
  pending_ = std::move(pending);
}

JSONValue NativeModelConfiguration::publicSettings() const {
  JSONValue::Object settings{{"modelConfigurationPending", JSONValue(pending_.has_value())},
                             {"modelConfigurationEditable", JSONValue(false)}};
  if (view_.isNull()) return JSONValue(std::move(settings));
  const JSONValue& configuration = *view_.find("configuration");
  const JSONValue& keys = *view_.find("hasProviderKeys");
  const JSONValue* provider = configuration.find("provider");
  const JSONValue* hasKey = provider && provider->string() ? keys.find(*provider->string()) : nullptr;
  settings.insert_or_assign("modelConfigurationEditable", *view_.find("editable"));
  settings.insert_or_assign(settingsKey::aiProvider, provider ? *provider : JSONValue());
  settings.insert_or_assign(settingsKey::aiModel,
                            configuration.find("model") ? *configuration.find("model") : JSONValue());
  settings.insert_or_assign(settingsKey::aiBaseURL,
                            configuration.find("baseURL") ? *configuration.find("baseURL") : JSONValue());
  settings.insert_or_assign(settingsKey::modelRouting,
                            configuration.find("modelRouting") ? *configuration.find("modelRouting") : JSONValue());
  settings.insert_or_assign("hasAiProviderKeys", keys);
  settings.insert_or_assign("hasAiApiKey", hasKey ? *hasKey : JSONValue(false));
  settings.insert_or_assign("credentialStorage", *view_.find("credentialStorage"));
  return JSONValue(std::move(settings));
}

void NativeModelConfiguration::publish(const JSONValue& view) {
  BackendModelConfiguration::validateView(view);
  const JSONValue* generation = view.find("generation");
  if (!generation || !generation->string() || *generation->string() != binding_.generation) fail("binding_mismatch");
  view_ = view;
}

void NativeModelConfiguration::save() {
  createPrivateDirectories(folderOf(file_));
  try {
    atomicWrite(file_, writeJSON(pending_->json()));
  } catch (const AtomicWriteError&) {
    fail("model_journal_write_failed");
  }
}

void NativeModelConfiguration::syncDirectory() {
  if (kw::syncDirectory(folderOf(file_)) != 0) fail("model_journal_write_failed");
}

void NativeModelConfiguration::clear() {
  if (std::filesystem::remove(file_)) syncDirectory();
  pending_.reset();
}

Task<void> NativeModelConfiguration::recover() {
  bool unknownOperation = false;
  if (!pending_) {
    auto plain = read_(std::nullopt);
    JSONValue view = co_await plain;
    publish(view);
    co_return;
  }
  try {
    auto asked = read_(pending_->operationId);
    JSONValue view = co_await asked;
    publish(view);
    if (!isRevisionAfter(view, pending_->revision)) fail("invalid_model_receipt");
    clear();
    auto plain = read_(std::nullopt);
    JSONValue current = co_await plain;
    publish(current);
    co_return;
  } catch (const BackendFailure& failure) {
    if (failure.status() != 404) throw;
    unknownOperation = true;
  }
  if (unknownOperation) {
    // The backend does not know the change: it stays journaled, pending.
    auto plain = read_(std::nullopt);
    JSONValue view = co_await plain;
    publish(view);
  }
}

namespace {

// Holds `busy` for one update or resumption; refuses to start while it is
// set.
class BusyScope {
 public:
  explicit BusyScope(NativeModelConfiguration& owner) : owner_(owner) {
    if (owner.busy()) fail("model_configuration_busy");
    owner.setBusy(true);
  }
  ~BusyScope() { owner_.setBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  NativeModelConfiguration& owner_;
};

}  // namespace

Task<void> NativeModelConfiguration::update(JSONValue fields) {
  BusyScope busy(*this);
  BackendModelConfiguration::validateFields(fields);
  auto recovery = recover();
  co_await recovery;
  if (pending_) fail("model_configuration_pending");
  if (view_.find("editable")->boolean() != true) fail("model_configuration_readonly");
  pending_ = Pending{binding_, makeUUID(), *revisionOf(view_), withoutKey(fields), holdsKey(fields)};
  save();
  auto sent = submit(std::move(fields));
  co_await sent;
}

Task<void> NativeModelConfiguration::resume(std::optional<std::string> apiKey) {
  BusyScope busy(*this);
  auto recovery = recover();
  co_await recovery;
  if (!pending_) co_return;
  if (pending_->requiresKey && !apiKey) fail("model_configuration_key_required");
  JSONValue fields = pending_->fields;
  if (pending_->requiresKey) fields.mutableObject()->insert_or_assign("apiKey", std::move(*apiKey));
  BackendModelConfiguration::validateFields(fields);
  auto sent = submit(std::move(fields));
  co_await sent;
}

Task<void> NativeModelConfiguration::submit(JSONValue fields) {
  if (!pending_) fail("model_configuration_pending");
  const Pending entry = *pending_;
  std::optional<BackendFailure> refused;
  try {
    auto change = configure_(std::move(fields), entry.revision, entry.operationId);
    JSONValue view = co_await change;
    publish(view);
    if (!isRevisionAfter(view, entry.revision)) throw BackendFailure("invalid_model_receipt", std::nullopt, true);
  } catch (const BackendFailure& failure) {
    // Refused, or answered unusably: the change did not happen. Any other
    // failure may have applied it, and the journal stays for recovery.
    if (failure.outcomeUnknown()) throw;
    refused = failure;
  }
  clear();
  if (refused) throw *refused;
}

}  // namespace kw
