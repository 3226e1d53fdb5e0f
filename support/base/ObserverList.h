#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kw {

// Ends one observation of an ObserverList when destroyed or cancelled; a
// subscription that outlives its list does nothing.
class ObserverSubscription {
 public:
  struct Registry {
    virtual ~Registry() = default;
    virtual void remove(std::uint64_t id) = 0;
  };

  ObserverSubscription() = default;
  ObserverSubscription(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
  ObserverSubscription(ObserverSubscription&& other) noexcept
      : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}
  ObserverSubscription& operator=(ObserverSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      registry_ = std::move(other.registry_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ObserverSubscription(const ObserverSubscription&) = delete;
  ObserverSubscription& operator=(const ObserverSubscription&) = delete;
  ~ObserverSubscription() { cancel(); }

  void cancel() {
    if (auto registry = registry_.lock()) registry->remove(id_);
    registry_.reset();
    id_ = 0;
  }

 private:
  std::weak_ptr<Registry> registry_;
  std::uint64_t id_ = 0;
};

// Observers of one thread's object, each held until its subscription ends.
// An observer may subscribe or cancel while being notified: forEach walks a
// copy and skips those cancelled by an earlier one.
template <class Observer>
class ObserverList {
 public:
  ObserverSubscription add(Observer observer) {
    const std::uint64_t id = entries_->nextId++;
    entries_->entries.push_back({id, std::move(observer)});
    return ObserverSubscription(entries_, id);
  }

  template <class Visit>
  void forEach(Visit&& visit) const {
    forEach(snapshot(), visit);
  }

 private:
  struct Entries;
  struct Entry;

 public:
  // The observers of one moment, for notices in several passes that must
  // all reach the same observers (less those cancelled meanwhile).
  struct Snapshot {
    std::shared_ptr<Entries> entries;
    std::vector<Entry> list;
  };
  Snapshot snapshot() const { return {entries_, entries_->entries}; }

  template <class Visit>
  void forEach(const Snapshot& snapshot, Visit&& visit) const {
    for (const Entry& entry : snapshot.list) {
      if (snapshot.entries->contains(entry.id)) visit(entry.observer);
    }
  }

 private:
  struct Entry {
    std::uint64_t id;
    Observer observer;
  };
  struct Entries : ObserverSubscription::Registry {
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
    void remove(std::uint64_t id) override {
      std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
    }
    bool contains(std::uint64_t id) const {
      for (const Entry& e : entries) {
        if (e.id == id) return true;
      }
      return false;
    }
  };
  std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

}  // namespace kw
