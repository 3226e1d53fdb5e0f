#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "backend/transport/BackendBinding.h"
#include "support/async/Task.h"
#include "support/json/JSONValue.h"

namespace kw {

// The AI provider and model configuration the backend keeps for the bound
// account: the last view, the settings members made from it, and changes
// sent under a revision and an operation id. A change is journaled before
// it is sent, so that after a crash or a lost answer the next recovery can
// ask the backend what became of it. The provider key ("apiKey") is never
// written: the journal only says that the change carried one.
//
// Lives on the main executor; its tasks use the object, which must outlive
// them. Every failure of its own is a BackendFailure with a code only, the
// outcome known unless said otherwise; file errors pass through.
class NativeModelConfiguration {
 public:
  // Reads the view, naming the operation id of a journaled change or not.
  using Read = std::function<Task<JSONValue>(std::optional<std::string> operationId)>;
  // Sends a change and gives the new view.
  using Configure = std::function<Task<JSONValue>(JSONValue fields, std::int64_t revision, std::string operationId)>;

  // The journal entry of the change in flight.
  struct Pending {
    BackendBinding binding;
    std::string operationId;    // a UUID
    std::int64_t revision = 0;  // of the view the change was based on
    JSONValue fields;           // as submitted, without "apiKey"
    bool requiresKey = false;   // the submitted fields carried "apiKey"

    JSONValue json() const;
    friend bool operator==(const Pending&, const Pending&) = default;
  };

  static constexpr const char* journalName = "model-configuration.json";
  static constexpr std::size_t journalLimit = 65536;

  // Loads the journal in `directory` if there is one. Throws
  // "invalid_model_journal" for a journal that is not a regular file, is
  // larger than 65,536 bytes, belongs to another binding or holds a key.
  NativeModelConfiguration(BackendBinding binding, std::filesystem::path directory, Read read, Configure configure);

  // "modelConfigurationPending", "modelConfigurationEditable", and once a
  // view is known the provider, model, base URL, routing and key members.
  JSONValue publicSettings() const;

  // Set while an update or resumption runs, and by the store around its own
  // recovery runs, so that none of them overlap.
  bool busy() const noexcept { return busy_; }
  void setBusy(bool busy) noexcept { busy_ = busy; }

  // Settles a journaled change and publishes the current view. A change the
  // backend does not know (404) stays journaled and resumable.
  Task<void> recover();
  // Submits a change ("provider", "model", "baseURL", "selectSource",
  // optionally "apiKey" and "modelRouting").
  Task<void> update(JSONValue fields);
  // Sends the journaled change again under its first operation id and
  // revision; a change that carried a key needs it again.
  Task<void> resume(std::optional<std::string> apiKey);

  const std::optional<Pending>& pending() const noexcept { return pending_; }
  // Null until the first view is published.
  const JSONValue& view() const noexcept { return view_; }
  const std::filesystem::path& file() const noexcept { return file_; }

 private:
  void publish(const JSONValue& view);
  void save();
  void clear();
  void syncDirectory();
  Task<void> submit(JSONValue fields);

  const BackendBinding binding_;
  const std::filesystem::path file_;
  const Read read_;
  const Configure configure_;
  std::optional<Pending> pending_;
  JSONValue view_;
  bool busy_ = false;
};

}  // namespace kw
