#pragma once

#include <functional>
#include <utility>

#include "support/base/ObserverList.h"

namespace kw {

// The signal an observable model raises before any of its published fields
// changes, so that a view can take note before it redraws.
class WillChangeSignal {
 public:
  [[nodiscard]] ObserverSubscription add(std::function<void()> observer) const {
    return observers_.add(std::move(observer));
  }
  void notify() const {
    observers_.forEach([](const std::function<void()>& observer) {
      if (observer) observer();
    });
  }

 private:
  mutable ObserverList<std::function<void()>> observers_;
};

// One published field of an observable model. Every assignment notifies,
// also one of the value it already holds: first the model's will-change
// observers, then the field's own observers with the value it replaced.
// Models hand out const references, so only the model assigns. Main thread
// only.
template <class T>
class Published {
 public:
  using Observer = std::function<void(const T& previous)>;

  Published(const WillChangeSignal& willChange, T initial) : willChange_(&willChange), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const noexcept { return value_; }

  [[nodiscard]] ObserverSubscription observe(Observer observer) const { return observers_.add(std::move(observer)); }

  void set(T value) {
    willChange_->notify();
    const T previous = std::exchange(value_, std::move(value));
    observers_.forEach([&](const Observer& observer) {
      if (observer) observer(previous);
    });
  }

 private:
  const WillChangeSignal* willChange_;
  T value_;
  mutable ObserverList<Observer> observers_;
};

}  // namespace kw
