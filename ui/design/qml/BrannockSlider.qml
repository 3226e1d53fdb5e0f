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
    readonly property real increment: BrannockRules.sliderIncrement(from, to, step)
    // true when an edit begins, false when it ends.
    signal editingChanged(bool editing)
    // The user chose `value` (already snapped and clamped).
    signal edited(real value)

    focusPolicy: Qt.StrongFocus
    stepSize: 0
    snapMode: T.Slider.NoSnap
    implicitWidth: 200
    implicitHeight: 44

    function accept() {
        value = BrannockRules.sliderValue(value, from, to, step)
        edited(value)
    }

    onPressedChanged: editingChanged(pressed)
    onMoved: {
        // Changes outside a drag (the toolkit's own keys) are edits of
        // their own.
        const dragging = pressed
        if (!dragging) editingChanged(true)
        accept()
        if (!dragging) editingChanged(false)
    }
    Keys.onPressed: (event) => {
        const direction = event.key === Qt.Key_Right || event.key === Qt.Key_Up ? 1
                        : event.key === Qt.Key_Left || event.key === Qt.Key_Down ? -1 : 0
        if (direction === 0 || !BrannockRules.sliderTakesArrow(event.modifiers)) return
        event.accepted = true
        editingChanged(true)
        value = BrannockRules.sliderArrow(value, from, to, increment, direction)
        accept()
        editingChanged(false)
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
