#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The JSON form a published value is compared in. Two values that encode
// alike count as equal, so a write that changes nothing a view could show
// notifies nobody.
inline JSONValue publishedForm(bool value) { return JSONValue(value); }
inline JSONValue publishedForm(std::int64_t value) { return JSONValue(value); }
inline JSONValue publishedForm(int value) { return JSONValue(value); }
inline JSONValue publishedForm(double value) { return JSONValue(value); }
inline JSONValue publishedForm(const std::string& value) { return JSONValue(value); }
inline JSONValue publishedForm(const JSONValue& value) { return value; }
// Records publish through their own JSON encoding.
template <class T>
requires requires(const T& value) {
  { value.json() } -> std::convertible_to<JSONValue>;
}
JSONValue publishedForm(const T& value) { return value.json(); }
template <class T>
requires requires(const T& v) { publishedForm(v); }
JSONValue publishedForm(const std::optional<T>& value) { return value ? publishedForm(*value) : JSONValue(); }
template <class T>
requires requires(const T& v) { publishedForm(v); }
JSONValue publishedForm(const std::vector<T>& values) {
  JSONValue::Array array;
  for (const T& value : values) array.push_back(publishedForm(value));
  return JSONValue(std::move(array));
}
template <class T>
requires requires(const T& v) { publishedForm(v); }
JSONValue publishedForm(const std::map<std::string, T>& values) {
  JSONValue::Object object;
  for (const auto& [key, value] : values) object.emplace(key, publishedForm(value));
  return JSONValue(std::move(object));
}
// Shared helpers publish by identity: a new object is a change, the same
// object is not, whatever it holds.
template <class T>
JSONValue publishedForm(const std::shared_ptr<T>& value) {
  return JSONValue(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(value.get())));
}

// Whether a write changes what observers see: by JSON form where the value
// has one, else by the record's own equality.
template <class T>
bool samePublished(const T& a, const T& b) {
  if constexpr (requires { publishedForm(a); }) {
    return publishedForm(a) == publishedForm(b);
  } else {
    return a == b;
  }
}

// The will-change signal of an observable object: every published field of
// the object announces itself here before its value changes. Subscribing
// changes no value, so read-only holders may observe.
class WillChangeSignal {
 public:
  [[nodiscard]] ObserverSubscription subscribe(std::function<void()> observer) const {
    return observers_.add(std::move(observer));
  }
  void send() const {
    observers_.forEach([](const std::function<void()>& observer) {
      if (observer) observer();
    });
  }

 private:
  mutable ObserverList<std::function<void()>> observers_;
};

// One published field of an observable object, Qt-free: a value, its own
// change stream, and the owner's will-change signal sent first. Main thread
// only, like its owner.
//
// Two ways to write: `set` publishes only when the new value differs from
// the current one in its JSON form (an equal write stores nothing and
// notifies nobody); `assign` publishes every write, also one of the value
// the field already holds, for models whose views react to each assignment.
template <class T>
class Published {
 public:
  Published(const WillChangeSignal& owner, T initial) : owner_(&owner), value_(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const noexcept { return value_; }
  const T& operator*() const noexcept { return value_; }
  const T* operator->() const noexcept { return &value_; }

  // Whether the value changed (and was published).
  bool set(T value) {
    if (samePublished(value, value_)) return false;
    assign(std::move(value));
    return true;
  }

  void assign(T value) {
    owner_->send();
    T previous = std::exchange(value_, std::move(value));
    const T current = value_;  // observers may write the field again
    observers_.forEach([&](const Observer& observer) { observer(current, previous); });
  }

  // The observer gets every published value from now on.
  [[nodiscard]] ObserverSubscription subscribe(std::function<void(const T& current)> observer) const {
    return observers_.add([observer = std::move(observer)](const T& current, const T&) { observer(current); });
  }
  // The observer gets the value each publication replaced.
  [[nodiscard]] ObserverSubscription observe(std::function<void(const T& previous)> observer) const {
    return observers_.add([observer = std::move(observer)](const T&, const T& previous) { observer(previous); });
  }

 private:
  using Observer = std::function<void(const T& current, const T& previous)>;

  const WillChangeSignal* owner_;
  T value_;
  mutable ObserverList<Observer> observers_;
};

}  // namespace kw
