#pragma once

#include <filesystem>

#include "platform/ItemStore.h"

namespace kw::platform {

// The item store over the freedesktop Secret Service (gnome-keyring, KeePassXC
// and others) through libsecret. Items live in the default collection under
// the schema "org.kelwick.Item" with three attributes: "service", "account"
// and "tag" (the tag in lower-case hexadecimal, empty when untagged). No
// secret is ever put in an attribute or a label.
//
// The Secret Service has no atomic add-if-absent, so add() searches for the
// account and creates the item only when absent, serialised per account
// inside this process. Other processes may add the same items: the program
// and kelwick-backend both work on a profile's items, and the single-instance
// lock does not keep the tool out. A store made with the profile's lock file
// therefore also holds an exclusive flock on that file around the search and
// the creation. removeIfTag() deletes only what a search with the tag finds.
//
// A locked collection makes the service show an unlock prompt, and the call
// blocks until the user answers it; the caller's watchdog covers that.
//
// Statuses: ItemStatus::noService when no service can be reached, locked when
// the collection stays locked, dismissed when the user dismissed a prompt,
// notFound for an update of a missing item, serviceError for anything else.
class SecretServiceItemStore final : public ItemStore {
 public:
  // Adds serialised inside this process only: for tests and probes whose
  // items no other process adds.
  SecretServiceItemStore() = default;
  // Adds serialised as well with every process that uses the same lock file
  // (lockFileOf() of the profile). The file is created 0600 when missing; a
  // symbolic link, a file of another user or with group or other access, or
  // a missing folder makes add() fail with ItemStatus::serviceError.
  explicit SecretServiceItemStore(std::filesystem::path addLockFile);

  // The lock file of a profile's items, in the profile folder.
  static std::filesystem::path lockFileOf(const std::filesystem::path& profile);

  std::optional<std::string> read(std::string_view service, std::string_view account) override;
  std::vector<ListedItem> list(std::string_view service, std::string_view prefix, bool withData) override;
  bool add(std::string_view service, std::string_view account, std::string_view data, const std::optional<ItemTag>& tag,
           std::string_view label) override;
  void update(std::string_view service, std::string_view account, std::string_view data) override;
  void remove(std::string_view service, std::string_view account) override;
  void removeIfTag(std::string_view service, std::string_view account, const ItemTag& tag) override;

  // The attribute text of a tag: 64 lower-case hexadecimal digits.
  static std::string tagText(const ItemTag& tag);

 private:
  std::filesystem::path addLockFile_;
};

}  // namespace kw::platform
