#pragma once

#include <functional>

namespace kw {

// The slider's rules: snapping and clamping in one place for every kind of
// change, a begin and an end around each edit (one for a whole drag, one
// for each arrow key), and arrow keys that move by the step. The view hosts
// a slider whose drags and keys it hands here; everything it stores goes
// through changed().
class BrannockSlider {
 public:
  // The caller's description, replaced on every update of the view.
  struct Description {
    double lower = 0;
    double upper = 1;
    double step = 0;  // > 0 snaps to lower + whole steps; 0 or less does not
    bool enabled = true;
    std::function<void(double)> setValue;        // the caller's binding
    std::function<void(bool)> onEditingChanged;  // true at the start of an edit, false at its end
  };

  // Modifier keys held with a key press. Meta, Alt and Control hand an
  // arrow to the slider's own key handling; Shift does not matter.
  struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
  };
  enum class Arrow { left, right, down, up };
  enum class KeyResult {
    handled,  // moved by the increment as an edit of its own
    ignored,  // a disabled slider swallows the key
    passOn,   // not ours: the slider's own key handling takes it
  };

  explicit BrannockSlider(Description description) : description_(std::move(description)) {}
  void update(Description description) { description_ = std::move(description); }
  const Description& description() const { return description_; }

  // v snapped to the step (halves away from zero), then at least `lower`
  // and at most `upper`; a value that is not a number becomes `lower`.
  static double snapped(double v, double lower, double upper, double step);
  // One arrow key's move: the step when there is one, else a hundredth of
  // the range.
  static double keyboardIncrement(double lower, double upper, double step);

  // The pointer went down on the slider: a drag begins. False for a
  // disabled slider, which ignores the pointer and reports nothing.
  bool pressed();
  // The pointer was released: the drag ends.
  void released();
  bool isEditing() const { return editing_; }

  // The slider moved to `raw` (a drag, a key, any action): the one place a
  // value is accepted. Snaps and clamps it, stores it through the binding
  // and returns it, for the knob to show. Outside a drag it is an edit of
  // its own, reported as begin, value, end.
  double changed(double raw);

  // An arrow key while the slider shows `current`.
  KeyResult arrowPressed(Arrow arrow, Modifiers modifiers, double current);

 private:
  Description description_;
  bool editing_ = false;

  void report(bool editing) const;
};

}  // namespace kw
