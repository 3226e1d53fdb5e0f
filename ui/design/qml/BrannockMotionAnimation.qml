import QtQuick
import Kelwick.Design

// The animation of a motion kind, for a Behavior that watches a value:
// the theme's curve over the kind's duration. The Behavior that holds it
// is switched off while Reduce Motion is on, so changes apply at once.
NumberAnimation {
    property int kind: NativeMotion.Control
    duration: NativeMotion.reduceMotion ? 0 : NativeMotion.duration(kind)
    easing.type: Easing.Bezier
    easing.bezierCurve: NativeMotion.bezier
}
