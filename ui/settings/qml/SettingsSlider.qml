import QtQuick
import Kelwick.Design

// A slider over a stored value: each reported value is written at once,
// and when the edit ends it shows what the settings hold again.
BrannockSlider {
    id: slider
    property real stored
    signal written(real value)
    implicitWidth: 160
    value: stored
    onEdited: (v) => slider.written(v)
    onEditingChanged: (editing) => {
        if (!editing) slider.value = Qt.binding(() => slider.stored)
    }
}
