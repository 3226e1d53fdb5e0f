#include "services/NativeUserDefaults.h"

#include <cstdlib>
#include <system_error>

#include "services/XdgConfigHome.h"
#include "support/files/AtomicWrite.h"
#include "support/files/CheckedFile.h"
#include "support/files/PrivateDirectories.h"
#include "support/json/JSON.h"

namespace kw {

std::optional<std::string> NativeUserDefaults::string(std::string_view key) const {
  const auto stored = value(key);
  if (stored && std::holds_alternative<std::string>(*stored)) return std::get<std::string>(*stored);
  return std::nullopt;
}

std::optional<std::int64_t> NativeUserDefaults::integer(std::string_view key) const {
  const auto stored = value(key);
  if (stored && std::holds_alternative<std::int64_t>(*stored)) return std::get<std::int64_t>(*stored);
  return std::nullopt;
}

std::optional<bool> NativeUserDefaults::boolean(std::string_view key) const {
  const auto stored = value(key);
  if (stored && std::holds_alternative<bool>(*stored)) return std::get<bool>(*stored);
  return std::nullopt;
}

namespace {

struct StandardDefaults {
  std::mutex lock;
  std::shared_ptr<NativeUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
};

StandardDefaults& standardDefaults() {
  static StandardDefaults shared;
  return shared;
}

}  // namespace

std::shared_ptr<NativeUserDefaults> NativeUserDefaults::standard() {
  auto& shared = standardDefaults();
  std::lock_guard<std::mutex> guard(shared.lock);
  return shared.defaults;
}

void NativeUserDefaults::setStandard(std::shared_ptr<NativeUserDefaults> defaults) {
  auto& shared = standardDefaults();
  std::lock_guard<std::mutex> guard(shared.lock);
  if (defaults) shared.defaults = std::move(defaults);
}

std::optional<NativeUserDefaults::Value> MemoryUserDefaults::value(std::string_view key) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void MemoryUserDefaults::set(std::string_view key, Value value) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.insert_or_assign(std::string(key), std::move(value));
}

void MemoryUserDefaults::remove(std::string_view key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
}

namespace {

// Small values only: a file larger than this is not ours.
constexpr std::size_t kDefaultsFileLimit = 1 << 20;

}  // namespace

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code error;
  const auto bytes = readCheckedFile(file_, kDefaultsFileLimit, error);
  if (!bytes) return;
  try {
    const JSONValue document = parseJSON(*bytes);
    const auto* object = document.object();
    if (object == nullptr) return;
    for (const auto& [key, stored] : *object) {
      if (const auto* text = stored.string()) {
        values_.emplace(key, *text);
      } else if (const auto flag = stored.boolean()) {
        values_.emplace(key, *flag);
      } else if (const auto* number = stored.numberPayload(); number && number->form == JSONNumberForm::integer) {
        // Only whole numbers are ever written here.
        values_.emplace(key, number->exact);
      }
    }
  } catch (const std::exception&) {
    values_.clear();
  }
}

std::optional<NativeUserDefaults::Value> FileUserDefaults::value(std::string_view key) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void FileUserDefaults::set(std::string_view key, Value value) {
  std::lock_guard<std::mutex> guard(lock_);
  values_.insert_or_assign(std::string(key), std::move(value));
  written_ = writeLocked();
}

void FileUserDefaults::remove(std::string_view key) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = values_.find(key);
  if (found == values_.end()) return;
  values_.erase(found);
  written_ = writeLocked();
}

bool FileUserDefaults::synchronize() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!written_) written_ = writeLocked();
  return written_;
}

bool FileUserDefaults::writeLocked() {
  JSONValue::Object object;
  for (const auto& [key, stored] : values_) {
    std::visit([&](const auto& held) { object.insert_or_assign(key, JSONValue(held)); }, stored);
  }
  try {
    createPrivateDirectories(file_.parent_path());
    atomicWrite(file_, writeJSON(JSONValue(std::move(object))));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::filesystem::path> FileUserDefaults::standardFile() {
  const auto config = userConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!config) return std::nullopt;
  return *config / "kelwick" / "defaults.json";
}

}  // namespace kw
