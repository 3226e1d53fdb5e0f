#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backend/connection/NativeBackendConnection.h"
#include "backend/failure/BackendFailure.h"
#include "platform/fake/FakeItemStore.h"
#include "support/base/NativeError.h"
#include "support/files/FileCalls.h"
#include "support/json/JSON.h"
#include "support/json/JSONRecordError.h"
#include "tests/fakebackend/FakeBackendFixture.h"
#include "tests/fakebackend/VirtualTime.h"
#include "tests/support/files/TemporaryFolder.h"

namespace kw::testing {

// A profile's connection over a fake item store and a fake backend, in a
// temporary profile folder. Keychain work runs inline, so virtual time
// moves only for the waits of the flows themselves.
class ConnectionTest : public FakeBackendTest {
 public:
  // Public, for the tables of cases whose rows set the scene.
  using FakeBackendTest::backend;
  using FakeBackendTest::configuration;
  using FakeBackendTest::executor;

  ConnectionTest() : store(std::make_shared<platform::FakeItemStore>()) { reopen(); }

  // The vault and the connection as the next start of the program makes
  // them, over the same items and files.
  void reopen() {
    vault = KeychainBackendStore::make("Kelwick", "profile01", store, [](std::function<void()> job) { job(); });
    connection = std::make_unique<NativeBackendConnection>(folder / "native-client", vault, nullptr, files);
  }

  std::filesystem::path bindingPath() const { return folder / "native-client" / "backend-binding.json"; }
  bool bindingExists() const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(bindingPath(), ignored));
  }
  unsigned mode(const std::filesystem::path& path) const {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }

  fake::FakeAccount account() const { return backend.account(); }
  BackendConnectionCredential credential() const {
    fake::FakeAccount a = account();
    return BackendConnectionCredential{backend.endpoint(), a.serverId, a.accountId, a.deviceId, a.tokens.front()};
  }
  BackendBinding binding() const {
    fake::FakeAccount a = account();
    return BackendBinding{backend.endpoint(), a.serverId, a.accountId, a.deviceId, a.generation};
  }
  void writeBinding(const BackendBinding& saved) {
    std::filesystem::create_directories(folder / "native-client");
    writeFile(bindingPath(), writeJSON(saved.json()));
  }
  void makeInactive(JSONValue profile) {
    fake::FakeAccount a = account();
    a.active = false;
    a.profile = std::move(profile);
    backend.setAccount(a);
  }

  template <class T>
  T run(Task<T> task) {
    return runWithTime(executor, std::move(task));
  }

  // "ok", the failure's code (a native error's code, else its message),
  // "decoding" for a JSON reading error, or the name of another error.
  template <class T>
  std::string outcome(Task<T> task) {
    return failure(std::move(task)).first;
  }
  // The same, and the failure's text as shown (empty for "ok").
  template <class T>
  std::pair<std::string, std::string> failure(Task<T> task) {
    try {
      run(std::move(task));
      return {"ok", ""};
    } catch (const BackendFailure& e) {
      return {e.code(), e.what()};
    } catch (const NativeError& e) {
      return {e.code().value_or(e.message()), e.what()};
    } catch (const JSONRecordError& e) {
      return {"decoding", e.what()};
    } catch (const std::system_error& e) {
      return {std::string("system: ") + std::strerror(e.code().value()), e.what()};
    } catch (const std::exception& e) {
      return {std::string("other: ") + e.what(), e.what()};
    }
  }

  std::vector<std::string> routes() const {
    std::vector<std::string> seen;
    for (const auto& request : backend.requests()) seen.push_back(request.method + " " + request.route);
    return seen;
  }

  // The session restore gives, or none.
  NativeBackendConnection::Session restore() { return run(connection->restore(configuration, std::nullopt)); }

  // The disk as a stop leaves it: after `changes` more renames or
  // removals, every rename and removal fails, until restart().
  class StoppingFileCalls final : public FileCalls {
   public:
    void stopAfterChanges(int changes) { left_ = changes; }
    void restart() { left_.reset(); }
    int renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override {
      if (stops()) return -1;
      return FileCalls::renameat(fromDirFd, from, toDirFd, to);
    }
    int unlinkat(int dirFd, const char* name, int flags) override {
      if (stops()) return -1;
      return FileCalls::unlinkat(dirFd, name, flags);
    }

   private:
    bool stops() {
      if (!left_) return false;
      if (*left_ == 0) {
        errno = EIO;
        return true;
      }
      *left_ -= 1;
      return false;
    }
    std::optional<int> left_;
  };

  TemporaryFolder folder;
  StoppingFileCalls files;
  std::shared_ptr<platform::FakeItemStore> store;
  std::shared_ptr<KeychainBackendStore> vault;
  std::unique_ptr<NativeBackendConnection> connection;
};

}  // namespace kw::testing
