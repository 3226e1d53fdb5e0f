#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kw {

// The few small values the program keeps per user outside any profile
// (per-day counters and flags). Values are text, integers or booleans; a
// read of another kind gives none. Implementations are safe from any thread.
class NativeUserDefaults {
 public:
  using Value = std::variant<std::string, std::int64_t, bool>;

  virtual ~NativeUserDefaults() = default;
  virtual std::optional<Value> value(std::string_view key) const = 0;
  virtual void set(std::string_view key, Value value) = 0;
  virtual void remove(std::string_view key) = 0;
  // Puts what was set on storage; false when that failed. A store in memory
  // has nothing to write.
  virtual bool synchronize() { return true; }

  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;

  // The user's defaults for this program. Until the process entry installs
  // its persistent store with `setStandard` (before first use), a store in
  // memory.
  static std::shared_ptr<NativeUserDefaults> standard();
  static void setStandard(std::shared_ptr<NativeUserDefaults> defaults);
};

// Kept in memory only: for tests, and for runs that have no place to keep
// them.
class MemoryUserDefaults final : public NativeUserDefaults {
 public:
  std::optional<Value> value(std::string_view key) const override;
  void set(std::string_view key, Value value) override;
  void remove(std::string_view key) override;

 private:
  mutable std::mutex lock_;
  std::map<std::string, Value, std::less<>> values_;
};

// Kept in one private JSON file (an object of texts, integers and booleans),
// read once when made and written whole on every change, so that a crash
// leaves the last complete state. A missing or damaged file starts empty;
// a write failure keeps the values in memory and makes `synchronize` false
// until a later write succeeds.
class FileUserDefaults final : public NativeUserDefaults {
 public:
  explicit FileUserDefaults(std::filesystem::path file);

  std::optional<Value> value(std::string_view key) const override;
  void set(std::string_view key, Value value) override;
  void remove(std::string_view key) override;
  bool synchronize() override;

  // $XDG_CONFIG_HOME/kelwick/defaults.json (else ~/.config/...); none
  // without a usable home.
  static std::optional<std::filesystem::path> standardFile();

 private:
  bool writeLocked();

  const std::filesystem::path file_;
  mutable std::mutex lock_;
  std::map<std::string, Value, std::less<>> values_;
  bool written_ = true;
};

}  // namespace kw
