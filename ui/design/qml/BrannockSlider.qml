import QtQuick
import QtQuick.Templates as T
import Kelwick.Design

// A slider over a closed range, 44 high: a click anywhere in its height
// acts at the same horizontal place on the track. Every change is snapped
// to the step and clamped in one place, and reported as one edit: a whole
// drag, or one arrow key.
T.Slider {
    id: control
    // Snaps to from + whole multiples of step when above 0.
    property real step: 0
    readonly property real increment: rules.increment
    // true when an edit begins, false when it ends.
    signal editingChanged(bool editing)
    // The user chose `value` (already snapped and clamped).
    signal edited(real value)

    focusPolicy: Qt.StrongFocus
    stepSize: 0
    snapMode: T.Slider.NoSnap
    implicitWidth: 200
    implicitHeight: 44

    BrannockSliderRules {
        id: rules
        lower: control.from
        upper: control.to
        step: control.step
        enabled: control.enabled
        onEditingChanged: (editing) => control.editingChanged(editing)
        onValueAccepted: (v) => {
            control.value = v
            control.edited(v)
        }
    }

    onPressedChanged: pressed ? rules.pressed() : rules.released()
    // Every move, the toolkit's own keys included, goes through the rules;
    // outside a drag it is an edit of its own.
    onMoved: rules.changed(value)
    Keys.onPressed: (event) => {
        event.accepted = rules.arrowPressed(event.key, event.modifiers, value)
    }

    background: Item {
        BrannockShape {
            objectName: "track"
            x: control.leftPadding
            width: control.availableWidth
            height: 4
            anchors.verticalCenter: parent.verticalCenter
            capsule: true
            fillColor: BrannockTheme.disabledControl
            BrannockShape {
                objectName: "trackFill"
                width: control.visualPosition * parent.width
                height: parent.height
                capsule: true
                fillColor: control.enabled ? BrannockTheme.action : BrannockTheme.secondary
            }
        }
    }
    handle: BrannockShape {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 20
        height: 20
        capsule: true
        fillColor: BrannockTheme.surface
        strokeWidth: control.visualFocus ? 2 : 1
        strokeColor: control.visualFocus ? BrannockTheme.focusRing : BrannockTheme.controlBorder
    }
}
