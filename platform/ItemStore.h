#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::platform {

// Secret items of the program, one small byte value each, named by a service
// and an account. What the vault needs of the system's secret store: an add
// that never overwrites, so that two writers of one account cannot both win,
// and a delete that removes an item only while it still holds a given payload
// (its tag).
//
// Every call blocks, possibly for long (the system may ask the user to unlock
// a keyring): callers run it off the main thread under a watchdog. A missing
// item and a duplicate add are ordinary results; any other failure throws
// ItemStoreError with a status.

// A 32-byte digest that names one exact payload.
using ItemTag = std::array<std::uint8_t, 32>;

// Failure statuses. Each kind has its own negative code so that a report tells
// them apart; 0 is never a status of this layer (the vault uses it for a
// successful call whose result has the wrong shape).
namespace ItemStatus {
// No secret service answers on the session bus (none running, or no bus).
inline constexpr std::int32_t noService = -1;
// The item's collection is locked and stayed locked.
inline constexpr std::int32_t locked = -2;
// The user dismissed the service's prompt.
inline constexpr std::int32_t dismissed = -3;
// Any other error of the bus or the service.
inline constexpr std::int32_t serviceError = -4;
// An update found no item to update.
inline constexpr std::int32_t notFound = -5;
}  // namespace ItemStatus

class ItemStoreError : public std::exception {
 public:
  ItemStoreError(std::int32_t status, std::string detail) : status_(status), detail_(std::move(detail)) {}
  std::int32_t status() const noexcept { return status_; }
  const char* what() const noexcept override { return detail_.c_str(); }

 private:
  std::int32_t status_;
  std::string detail_;
};

// One item of a listing.
struct ListedItem {
  // None when the item carries no account name at all (the vault refuses such
  // a listing).
  std::optional<std::string> account;
  // The item's value, when the listing was asked to load them.
  std::optional<std::string> data;
};

class ItemStore {
 public:
  virtual ~ItemStore() = default;

  // The value of the item, or none when there is no such item.
  virtual std::optional<std::string> read(std::string_view service, std::string_view account) = 0;

  // The items of `service` whose account begins with `prefix`, plus any item
  // without an account name, in the store's own order (not sorted). With
  // `withData` every item's value comes along, in one search.
  virtual std::vector<ListedItem> list(std::string_view service, std::string_view prefix, bool withData) = 0;

  // Adds the item unless one with that service and account exists: true when
  // added, false when an item was there (left as it was). `label` is what a
  // keyring manager shows; it never holds a secret.
  virtual bool add(std::string_view service, std::string_view account, std::string_view data,
                   const std::optional<ItemTag>& tag, std::string_view label) = 0;

  // Replaces the value of an existing item, keeping its tag; ItemStatus::
  // notFound when there is none.
  virtual void update(std::string_view service, std::string_view account, std::string_view data) = 0;

  // Deletes the item; an absent item is not a failure.
  virtual void remove(std::string_view service, std::string_view account) = 0;

  // Deletes the item only if it carries `tag`; an absent item, or one with
  // another tag, is left alone without failure.
  virtual void removeIfTag(std::string_view service, std::string_view account, const ItemTag& tag) = 0;
};

}  // namespace kw::platform
