import QtQuick
import Kelwick.Design

// Behind the character's bubbles and the typing bubble: a rounded
// rectangle in the bubble's fill with a one-point border inside it.
BrannockShape {
    radius: BrannockRadius.floating
    fillColor: BrannockTheme.bubbleFillTop
    strokeWidth: 1
    strokeColor: BrannockTheme.bubbleBorder
}
