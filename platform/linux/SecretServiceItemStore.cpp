#include "platform/linux/SecretServiceItemStore.h"

// The item-path calls let a listing fetch every value in one GetSecrets call
// instead of building an item proxy (a round trip each) per item; libsecret
// ships them in the same library, marked as an interface that may change.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

namespace kw::platform {

namespace {

const SecretSchema& itemSchema() {
  static const SecretSchema schema = {"org.kelwick.Item",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"tag", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return schema;
}

// Owners of the GLib objects one call uses.
struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct StrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};
using Attributes = std::unique_ptr<GHashTable, TableUnref>;
using Table = std::unique_ptr<GHashTable, TableUnref>;
using Paths = std::unique_ptr<gchar*, StrvFree>;
using Value = std::unique_ptr<SecretValue, ValueUnref>;
using Service = std::unique_ptr<SecretService, ObjectUnref>;
using Items = std::unique_ptr<GList, ItemListFree>;

// Collects a GError and turns it into the status of this layer.
class Failure {
 public:
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  ~Failure() {
    if (error_) g_error_free(error_);
  }

  std::int32_t status() const {
    if (error_->domain == SECRET_ERROR && error_->code == SECRET_ERROR_IS_LOCKED) return ItemStatus::locked;
    if (error_->domain == SECRET_ERROR && error_->code == SECRET_ERROR_NO_SUCH_OBJECT) return ItemStatus::notFound;
    if (error_->domain == G_IO_ERROR && error_->code == G_IO_ERROR_CANCELLED) return ItemStatus::dismissed;
    if (error_->domain == G_DBUS_ERROR) {
      switch (error_->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FAILED:
          return ItemStatus::noService;
        default:
          break;
      }
    }
    return ItemStatus::serviceError;
  }

  [[noreturn]] void raise(const char* step) const { raiseAs(status(), step); }
  [[noreturn]] void raiseAs(std::int32_t status, const char* step) const {
    throw ItemStoreError(status, std::string(step) + ": " + (error_->message ? error_->message : "unknown error"));
  }

 private:
  GError* error_ = nullptr;
};

Service connect() {
  Failure failure;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, failure.out());
  // Reaching the service is the first step of every call: whatever stops it
  // (no bus, nobody owning the name, a failed session) means there is none.
  if (!service) {
    if (failure) failure.raiseAs(ItemStatus::noService, "connecting to the secret service");
    throw ItemStoreError(ItemStatus::noService, "connecting to the secret service");
  }
  return Service(service);
}

Attributes attributes(std::string_view service, const std::string_view* account, const std::string* tag) {
  Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  auto put = [&](const char* name, std::string_view value) {
    g_hash_table_insert(table.get(), g_strdup(name), g_strndup(value.data(), value.size()));
  };
  put("service", service);
  if (account) put("account", *account);
  if (tag) put("tag", *tag);
  return table;
}

Value valueOf(std::string_view data) {
  return Value(secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
}

std::string bytesOf(SecretValue* value) {
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  return std::string(bytes ? bytes : "", bytes ? length : 0);
}

Items search(SecretService* service, GHashTable* query, SecretSearchFlags flags, const char* step) {
  Failure failure;
  GList* found = secret_service_search_sync(service, &itemSchema(), query, flags, nullptr, failure.out());
  if (failure) failure.raise(step);
  return Items(found);
}

std::vector<std::string> concat(gchar** first, gchar** second) {
  std::vector<std::string> paths;
  for (gchar** list : {first, second}) {
    for (gchar** path = list; path && *path; ++path) paths.emplace_back(*path);
  }
  return paths;
}

// The account attribute of each item, asked for all at once: the calls go
// out together and their answers are collected on a main context of this
// call's own, so a listing costs about one round trip, not one per item.
std::vector<std::optional<std::string>> accountsOf(SecretService* secrets, const std::vector<std::string>& paths) {
  struct Pending {
    std::vector<std::optional<std::string>> accounts;
    std::size_t outstanding = 0;
    GError* error = nullptr;
  } pending;
  pending.accounts.resize(paths.size());
  pending.outstanding = paths.size();
  struct Call {
    Pending* pending;
    std::size_t index;
  };
  GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(secrets));
  const gchar* name = g_dbus_proxy_get_name(G_DBUS_PROXY(secrets));
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    g_dbus_connection_call(
        connection, name, paths[i].c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          --call->pending->outstanding;
          if (!reply) {
            if (!call->pending->error) {
              call->pending->error = error;
            } else {
              g_error_free(error);
            }
            return;
          }
          GVariant* boxed = nullptr;
          g_variant_get(reply, "(v)", &boxed);
          const gchar* account = nullptr;
          if (boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE("a{ss}")) &&
              g_variant_lookup(boxed, "account", "&s", &account)) {
            call->pending->accounts[call->index] = account;
          }
          if (boxed) g_variant_unref(boxed);
          g_variant_unref(reply);
        },
        new Call{&pending, i});
  }
  while (pending.outstanding > 0) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (pending.error) {
    Failure failure;
    *failure.out() = pending.error;
    failure.raise("reading item attributes");
  }
  return pending.accounts;
}

// add() checks and creates in two calls; per account, nothing else of this
// process may come in between. Accounts share a lock when their hashes meet,
// which only serialises a little more than needed.
std::mutex& accountLock(std::string_view service, std::string_view account) {
  static std::array<std::mutex, 64> locks;
  std::size_t hash = std::hash<std::string_view>{}(service)*31 + std::hash<std::string_view>{}(account);
  return locks[hash % locks.size()];
}

// An exclusive flock on the add lock file, held while it lives; nothing when
// the store has no lock file. Every add opens the file afresh, so the profile
// folder need not exist yet when the store is made, and the lock ends with
// the descriptor however the add ends.
class AddLock {
 public:
  explicit AddLock(const std::filesystem::path& file) {
    if (file.empty()) return;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) fail(file, errno == ELOOP ? "is a symbolic link" : std::generic_category().message(errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(file, std::generic_category().message(errno));
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
      fail(file, "is not a private file of this user with one name");
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) fail(file, std::generic_category().message(errno));
    }
  }
  ~AddLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  AddLock(const AddLock&) = delete;
  AddLock& operator=(const AddLock&) = delete;

 private:
  [[noreturn]] void fail(const std::filesystem::path& file, const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw ItemStoreError(ItemStatus::serviceError, "locking the items for an add: " + file.string() + ": " + why);
  }

  int fd_ = -1;
};

void clear(std::string_view service, std::string_view account, const std::string* tag) {
  std::lock_guard lock(accountLock(service, account));
  Service secrets = connect();
  Attributes query = attributes(service, &account, tag);
  Failure failure;
  secret_service_clear_sync(secrets.get(), &itemSchema(), query.get(), nullptr, failure.out());
  // An item that went away while it was being deleted is deleted.
  if (failure && failure.status() != ItemStatus::notFound) failure.raise("deleting an item");
}

}  // namespace

SecretServiceItemStore::SecretServiceItemStore(std::filesystem::path addLockFile)
    : addLockFile_(std::move(addLockFile)) {}

std::filesystem::path SecretServiceItemStore::lockFileOf(const std::filesystem::path& profile) {
  return profile / "keychain.lock";
}

std::string SecretServiceItemStore::tagText(const ItemTag& tag) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(tag.size() * 2);
  for (std::uint8_t byte : tag) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0f]);
  }
  return text;
}

std::optional<std::string> SecretServiceItemStore::read(std::string_view service, std::string_view account) {
  Service secrets = connect();
  Attributes query = attributes(service, &account, nullptr);
  Failure failure;
  Value value(secret_service_lookup_sync(secrets.get(), &itemSchema(), query.get(), nullptr, failure.out()));
  if (failure) failure.raise("reading an item");
  if (!value) return std::nullopt;
  return bytesOf(value.get());
}

std::vector<ListedItem> SecretServiceItemStore::list(std::string_view service, std::string_view prefix, bool withData) {
  Service secrets = connect();
  Attributes query = attributes(service, nullptr, nullptr);
  Failure failure;
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  secret_service_search_for_dbus_paths_sync(secrets.get(), &itemSchema(), query.get(), nullptr, &unlocked, &locked,
                                            failure.out());
  Paths unlockedPaths(unlocked);
  Paths lockedPaths(locked);
  if (failure) failure.raise("listing items");
  std::vector<std::string> paths = concat(unlockedPaths.get(), lockedPaths.get());

  // Attributes are readable on locked items: only loading the values needs
  // the collection unlocked, which may show a prompt.
  if (withData && lockedPaths && lockedPaths.get()[0]) {
    gchar** nowUnlocked = nullptr;
    Failure unlockFailure;
    secret_service_unlock_dbus_paths_sync(secrets.get(), const_cast<const gchar**>(lockedPaths.get()), nullptr,
                                          &nowUnlocked, unlockFailure.out());
    Paths unlockedNow(nowUnlocked);
    if (unlockFailure) unlockFailure.raise("unlocking items");
  }

  std::vector<std::optional<std::string>> accounts = accountsOf(secrets.get(), paths);
  std::vector<ListedItem> listed;
  std::vector<const gchar*> wanted;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (accounts[i] && !std::string_view(*accounts[i]).starts_with(prefix)) continue;
    listed.push_back({accounts[i], std::nullopt});
    wanted.push_back(paths[i].c_str());
  }
  if (!withData || listed.empty()) return listed;

  wanted.push_back(nullptr);
  Failure secretsFailure;
  Table values(
      secret_service_get_secrets_for_dbus_paths_sync(secrets.get(), wanted.data(), nullptr, secretsFailure.out()));
  if (secretsFailure) secretsFailure.raise("loading item values");
  for (std::size_t i = 0; i < listed.size(); ++i) {
    auto* value = static_cast<SecretValue*>(values ? g_hash_table_lookup(values.get(), wanted[i]) : nullptr);
    if (!value) throw ItemStoreError(ItemStatus::locked, "listing items: an item stayed locked");
    listed[i].data = bytesOf(value);
  }
  return listed;
}

bool SecretServiceItemStore::add(std::string_view service, std::string_view account, std::string_view data,
                                 const std::optional<ItemTag>& tag, std::string_view label) {
  std::lock_guard lock(accountLock(service, account));
  // Connected before the lock is taken: another process waits only for the
  // search and the creation.
  Service secrets = connect();
  AddLock profileLock(addLockFile_);
  Attributes existing = attributes(service, &account, nullptr);
  Items found = search(secrets.get(), existing.get(), SECRET_SEARCH_NONE, "looking for an item");
  if (found) return false;

  std::string tagAttribute = tag ? tagText(*tag) : std::string();
  Attributes created = attributes(service, &account, &tagAttribute);
  Value value = valueOf(data);
  std::string labelText(label);
  Failure failure;
  secret_service_store_sync(secrets.get(), &itemSchema(), created.get(), SECRET_COLLECTION_DEFAULT, labelText.c_str(),
                            value.get(), nullptr, failure.out());
  if (failure) failure.raise("adding an item");
  return true;
}

void SecretServiceItemStore::update(std::string_view service, std::string_view account, std::string_view data) {
  std::lock_guard lock(accountLock(service, account));
  Service secrets = connect();
  Attributes query = attributes(service, &account, nullptr);
  Items found = search(secrets.get(), query.get(), SECRET_SEARCH_UNLOCK, "looking for an item");
  if (!found) throw ItemStoreError(ItemStatus::notFound, "updating an item: there is none");
  Value value = valueOf(data);
  Failure failure;
  secret_item_set_secret_sync(static_cast<SecretItem*>(found->data), value.get(), nullptr, failure.out());
  if (failure) failure.raise("updating an item");
}

void SecretServiceItemStore::remove(std::string_view service, std::string_view account) {
  clear(service, account, nullptr);
}

void SecretServiceItemStore::removeIfTag(std::string_view service, std::string_view account, const ItemTag& tag) {
  std::string tagAttribute = tagText(tag);
  clear(service, account, &tagAttribute);
}

}  // namespace kw::platform
