#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The character engine names its channels, model parameters, reshapes and
// mesh stickers with texts. Each name is interned once, when the rules load,
// into a slot: a small index into flat arrays, so that the code that runs
// every frame reads and writes arrays and never looks a text up.
using PetSlot = std::uint32_t;

// The names of one family of slots. Slots are numbered in the order the
// names were first interned; `inNameOrder` lists them sorted by name, the
// order in which a map keyed by the names would be read.
class PetSlotNames {
 public:
  PetSlotNames() = default;
  template <std::size_t N>
  explicit PetSlotNames(const std::array<std::string_view, N>& first) {
    for (auto name : first) intern(name);
  }

  // The slot of `name`, added when the table lacks it.
  PetSlot intern(std::string_view name);
  std::optional<PetSlot> find(std::string_view name) const;
  const std::string& name(PetSlot slot) const { return names_[slot]; }
  std::size_t size() const noexcept { return names_.size(); }
  const std::vector<PetSlot>& inNameOrder() const noexcept { return sorted_; }

 private:
  std::vector<std::string> names_;
  std::vector<PetSlot> sorted_;
};

// A value for each slot of one name table, where a slot either holds a
// value or is absent, as the key of a map would be: one map of a frame's
// output, or the channels of a layer. Sized when it is made; setting,
// reading, clearing and copying into one of the same table never allocate.
class PetSlotValues {
 public:
  PetSlotValues() = default;
  explicit PetSlotValues(std::shared_ptr<const PetSlotNames> names);

  const PetSlotNames& names() const noexcept { return *names_; }
  const std::shared_ptr<const PetSlotNames>& nameTable() const noexcept { return names_; }
  std::size_t slots() const noexcept { return values_.size(); }

  bool has(PetSlot slot) const noexcept { return present_[slot] != 0; }
  double valueOr(PetSlot slot, double fallback) const noexcept { return has(slot) ? values_[slot] : fallback; }
  // The value of `slot`, which is set to 0 first when absent (as a map's
  // operator[] does).
  double& operator[](PetSlot slot) noexcept {
    if (!present_[slot]) {
      present_[slot] = 1;
      values_[slot] = 0;
      ++count_;
    }
    return values_[slot];
  }
  void set(PetSlot slot, double value) noexcept { (*this)[slot] = value; }
  void erase(PetSlot slot) noexcept {
    if (present_[slot]) {
      present_[slot] = 0;
      --count_;
    }
  }
  void clear() noexcept;
  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }

  // Calls f(slot, value) for every slot that holds a value, in slot order.
  template <class F>
  void forEach(F&& f) const {
    if (count_ == 0) return;
    for (PetSlot slot = 0; slot < values_.size(); ++slot) {
      if (present_[slot]) f(slot, values_[slot]);
    }
  }

  // By name, for tools and tests; the per-frame code uses slots.
  std::optional<double> value(std::string_view name) const;
  // The value of `name`; throws std::out_of_range when it is absent.
  double at(std::string_view name) const;
  std::size_t count(std::string_view name) const { return value(name) ? 1 : 0; }
  // Throws std::out_of_range when the table has no slot of that name.
  void set(std::string_view name, double value);
  std::map<std::string, double> toMap() const;

  // Equal when both hold the same names with the same values.
  bool operator==(const PetSlotValues& other) const;

 private:
  std::shared_ptr<const PetSlotNames> names_;
  std::vector<double> values_;
  std::vector<std::uint8_t> present_;
  std::size_t count_ = 0;
};

// The channels of the action layer that the director reads by slot. Every
// channel table begins with them, in this order.
struct PetLayerChannel {
  enum : PetSlot {
    x,
    y,
    z,
    lean,
    turn,
    slump,
    eyes,
    mouth,
    ey,
    ex,
    brow,
    open,
    blush,
    asym,
    wink,
    tear,
    shimmer,
    toYou,
    look,
    still,
    count
  };
  static const std::array<std::string_view, count>& names();
};

// The model parameters the pose assembly writes by slot. Every parameter
// table begins with them, in this order.
struct PetPoseParameter {
  enum : PetSlot {
    angleX,
    angleY,
    angleZ,
    eyeLOpen,
    eyeROpen,
    eyeBallX,
    eyeBallY,
    mouthForm,
    mouthOpenY,
    browLForm,
    browRForm,
    blush,
    tears,
    breath,
    rest,
    star,
    bodyAngleZ1,
    bodyAngleX,
    bodyAngleY,
    shimmer1,
    shimmer2,
    shimmer3,
    shimmer4,
    count
  };
  static const std::array<std::string_view, count>& names();
};

}  // namespace kw
