#include "platform/fake/FakeItemStore.h"

#include <algorithm>

namespace kw::platform {

FakeItemStore::AccountMatch FakeItemStore::anyAccount() {
  return [](const std::string&) { return true; };
}

FakeItemStore::AccountMatch FakeItemStore::account(std::string exact) {
  return [exact = std::move(exact)](const std::string& a) { return a == exact; };
}

FakeItemStore::AccountMatch FakeItemStore::accountEndingWith(std::string suffix) {
  return [suffix = std::move(suffix)](const std::string& a) { return a.ends_with(suffix); };
}

void FakeItemStore::Gate::waitUntilEntered() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return entered_; });
}

bool FakeItemStore::Gate::entered() const {
  std::lock_guard lock(mutex_);
  return entered_;
}

void FakeItemStore::Gate::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

void FakeItemStore::Gate::pass() {
  std::unique_lock lock(mutex_);
  entered_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return released_; });
}

void FakeItemStore::fail(Call call, std::int32_t status, AccountMatch match, int times) {
  std::lock_guard lock(mutex_);
  scripts_.push_back({call, std::move(match), times, Action::fail, status, nullptr});
}

std::shared_ptr<FakeItemStore::Gate> FakeItemStore::block(Call call, AccountMatch match) {
  auto gate = std::make_shared<Gate>();
  std::lock_guard lock(mutex_);
  scripts_.push_back({call, std::move(match), 1, Action::block, 0, gate});
  return gate;
}

void FakeItemStore::vanishOnDuplicate(AccountMatch match, int times) {
  std::lock_guard lock(mutex_);
  scripts_.push_back({Call::add, std::move(match), times, Action::vanish, 0, nullptr});
}

void FakeItemStore::phantomDuplicate(AccountMatch match, int times) {
  std::lock_guard lock(mutex_);
  scripts_.push_back({Call::add, std::move(match), times, Action::phantom, 0, nullptr});
}

void FakeItemStore::setListOrder(ListOrder order) {
  std::lock_guard lock(mutex_);
  order_ = order;
}

void FakeItemStore::stopAfterWrites(int writes) {
  std::lock_guard lock(mutex_);
  stopAt_ = writes_ + writes;
}

void FakeItemStore::restart() {
  std::lock_guard lock(mutex_);
  stopAt_.reset();
  stopped_ = false;
}

bool FakeItemStore::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void FakeItemStore::put(const std::string& service, Item item) {
  std::lock_guard lock(mutex_);
  auto& items = items_[service];
  if (item.account) {
    auto found = find(items, *item.account);
    if (found != items.end()) {
      *found = std::move(item);
      return;
    }
  }
  items.push_back(std::move(item));
}

std::optional<FakeItemStore::Item> FakeItemStore::get(const std::string& service, const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto items = items_.find(service);
  if (items == items_.end()) return std::nullopt;
  for (const auto& item : items->second) {
    if (item.account == account) return item;
  }
  return std::nullopt;
}

FakeItemStore::Contents FakeItemStore::contents() const {
  std::lock_guard lock(mutex_);
  Contents copy;
  for (const auto& [service, items] : items_) {
    if (!items.empty()) copy[service] = items;
  }
  return copy;
}

std::vector<std::pair<FakeItemStore::Call, std::string>> FakeItemStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeItemStore::writeCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void FakeItemStore::waitUntilIdle() const {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return inFlight_ == 0; });
}

FakeItemStore::InFlight::InFlight(const FakeItemStore& store) : store_(store) {
  std::lock_guard lock(store_.mutex_);
  ++store_.inFlight_;
}

FakeItemStore::InFlight::~InFlight() {
  {
    std::lock_guard lock(store_.mutex_);
    --store_.inFlight_;
  }
  store_.idle_.notify_all();
}

std::optional<FakeItemStore::Action> FakeItemStore::enter(Call call, const std::string& account) {
  std::shared_ptr<Gate> gate;
  std::optional<Action> action;
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(call, account);
    if (!stopped_ && call != Call::read && call != Call::list && stopAt_ && writes_ >= *stopAt_) stopped_ = true;
    if (stopped_) throw ItemStoreError(stoppedStatus, "the store has stopped");
    if (call != Call::read && call != Call::list) ++writes_;
    auto script = std::find_if(scripts_.begin(), scripts_.end(),
                               [&](const Script& s) { return s.call == call && s.match(account); });
    if (script != scripts_.end()) {
      Script taken = *script;
      if (--script->times == 0) scripts_.erase(script);
      if (taken.action == Action::fail) throw ItemStoreError(taken.status, "scripted failure");
      if (taken.action == Action::block) {
        gate = taken.gate;
      } else {
        action = taken.action;
      }
    }
  }
  if (gate) gate->pass();
  return action;
}

std::vector<FakeItemStore::Item>::iterator FakeItemStore::find(std::vector<Item>& items, std::string_view account) {
  return std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.account == account; });
}

std::optional<std::string> FakeItemStore::read(std::string_view service, std::string_view account) {
  InFlight inFlight(*this);
  enter(Call::read, std::string(account));
  std::lock_guard lock(mutex_);
  auto& items = items_[std::string(service)];
  auto found = find(items, account);
  if (found == items.end()) return std::nullopt;
  return found->data;
}

std::vector<ListedItem> FakeItemStore::list(std::string_view service, std::string_view prefix, bool withData) {
  InFlight inFlight(*this);
  enter(Call::list, std::string(prefix));
  std::lock_guard lock(mutex_);
  std::vector<const Item*> order;
  for (const auto& item : items_[std::string(service)]) {
    if (!item.account || item.account->starts_with(prefix)) order.push_back(&item);
  }
  if (order_ == ListOrder::newestFirst) std::reverse(order.begin(), order.end());
  if (order_ == ListOrder::accountDescending) {
    std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) { return a->account > b->account; });
  }
  std::vector<ListedItem> listed;
  for (const Item* item : order) {
    listed.push_back({item->account, withData ? std::optional<std::string>(item->data) : std::nullopt});
  }
  return listed;
}

bool FakeItemStore::add(std::string_view service, std::string_view account, std::string_view data,
                        const std::optional<ItemTag>& tag, std::string_view label) {
  InFlight inFlight(*this);
  auto action = enter(Call::add, std::string(account));
  std::lock_guard lock(mutex_);
  if (action == Action::phantom) return false;
  auto& items = items_[std::string(service)];
  auto found = find(items, account);
  if (found != items.end()) {
    if (action == Action::vanish) items.erase(found);
    return false;
  }
  items.push_back({std::string(account), std::string(data), tag, std::string(label)});
  return true;
}

void FakeItemStore::update(std::string_view service, std::string_view account, std::string_view data) {
  InFlight inFlight(*this);
  enter(Call::update, std::string(account));
  std::lock_guard lock(mutex_);
  auto& items = items_[std::string(service)];
  auto found = find(items, account);
  if (found == items.end()) throw ItemStoreError(ItemStatus::notFound, "no item to update");
  found->data = std::string(data);
}

void FakeItemStore::remove(std::string_view service, std::string_view account) {
  InFlight inFlight(*this);
  enter(Call::remove, std::string(account));
  std::lock_guard lock(mutex_);
  auto& items = items_[std::string(service)];
  auto found = find(items, account);
  if (found != items.end()) items.erase(found);
}

void FakeItemStore::removeIfTag(std::string_view service, std::string_view account, const ItemTag& tag) {
  InFlight inFlight(*this);
  enter(Call::removeIfTag, std::string(account));
  std::lock_guard lock(mutex_);
  auto& items = items_[std::string(service)];
  auto found = find(items, account);
  if (found != items.end() && found->tag == tag) items.erase(found);
}

}  // namespace kw::platform
