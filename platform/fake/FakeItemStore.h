#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ItemStore.h"

namespace kw::platform {

// An item store in memory for tests, scriptable per primitive and account:
// failing statuses, calls that block until the test releases them, items that
// vanish between an add and the read that follows it, duplicates that no
// read can see, the listing order, and a stop after the Nth write (the
// moment a crash would hit). Safe from any thread; a blocked call holds no
// lock.
class FakeItemStore final : public ItemStore {
 public:
  enum class Call { read, list, add, update, remove, removeIfTag };

  // Which accounts a script applies to (for list: the prefix asked for).
  using AccountMatch = std::function<bool(const std::string& account)>;
  static AccountMatch anyAccount();
  static AccountMatch account(std::string exact);
  static AccountMatch accountEndingWith(std::string suffix);

  // A call held inside the store until release(); it then goes on as usual.
  class Gate {
   public:
    // Blocks the test's thread until a call has entered the gate.
    void waitUntilEntered();
    bool entered() const;
    void release();

   private:
    friend class FakeItemStore;
    void pass();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
  };

  enum class ListOrder { added, newestFirst, accountDescending };

  struct Item {
    std::optional<std::string> account;  // none: an item without account name
    std::string data;
    std::optional<ItemTag> tag;
    std::string label;
    friend bool operator==(const Item& a, const Item& b) {
      return a.account == b.account && a.data == b.data && a.tag == b.tag;
    }
  };
  // service -> items in the order they were added
  using Contents = std::map<std::string, std::vector<Item>>;

  // The next `times` matching calls throw ItemStoreError with `status`
  // before they have any effect.
  void fail(Call call, std::int32_t status, AccountMatch match = anyAccount(), int times = 1);
  // The next matching call waits at the gate before it has any effect.
  std::shared_ptr<Gate> block(Call call, AccountMatch match = anyAccount());
  // The next `times` adds of a matching account that meet an item delete it
  // and report the duplicate: a read right after finds nothing.
  void vanishOnDuplicate(AccountMatch match = anyAccount(), int times = 1);
  // The next `times` adds of a matching account report a duplicate that is
  // not there.
  void phantomDuplicate(AccountMatch match = anyAccount(), int times = 1);
  void setListOrder(ListOrder order);
  // After `writes` more writes (add, update, remove, removeIfTag) have been
  // made, every call fails with stoppedStatus and changes nothing, until
  // restart().
  void stopAfterWrites(int writes);
  void restart();
  bool stopped() const;
  static constexpr std::int32_t stoppedStatus = -99;

  // Direct access that bypasses scripts and counters.
  void put(const std::string& service, Item item);
  std::optional<Item> get(const std::string& service, const std::string& account) const;
  Contents contents() const;
  // Every call made so far, with its account (or list prefix).
  std::vector<std::pair<Call, std::string>> calls() const;
  int writeCount() const;
  // Blocks the test's thread until no call is inside the store: a call that
  // its caller gave up on (a timeout, a cancellation) has then ended.
  void waitUntilIdle() const;

  std::optional<std::string> read(std::string_view service, std::string_view account) override;
  std::vector<ListedItem> list(std::string_view service, std::string_view prefix, bool withData) override;
  bool add(std::string_view service, std::string_view account, std::string_view data, const std::optional<ItemTag>& tag,
           std::string_view label) override;
  void update(std::string_view service, std::string_view account, std::string_view data) override;
  void remove(std::string_view service, std::string_view account) override;
  void removeIfTag(std::string_view service, std::string_view account, const ItemTag& tag) override;

 private:
  enum class Action { fail, block, vanish, phantom };
  struct Script {
    Call call;
    AccountMatch match;
    int times;
    Action action;
    std::int32_t status = 0;
    std::shared_ptr<Gate> gate;
  };

  // Logs the call, counts writes, applies the stop and takes the first
  // matching script; throws for a failure, waits (unlocked) at a gate.
  // Returns the actions left for the call itself (vanish, phantom).
  std::optional<Action> enter(Call call, const std::string& account);
  // Counts a call from its start to its end for waitUntilIdle().
  class InFlight {
   public:
    explicit InFlight(const FakeItemStore& store);
    ~InFlight();

   private:
    const FakeItemStore& store_;
  };
  std::vector<Item>::iterator find(std::vector<Item>& items, std::string_view account);

  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  mutable int inFlight_ = 0;
  Contents items_;
  std::vector<Script> scripts_;
  std::vector<std::pair<Call, std::string>> calls_;
  ListOrder order_ = ListOrder::added;
  int writes_ = 0;
  std::optional<int> stopAt_;
  bool stopped_ = false;
};

}  // namespace kw::platform
