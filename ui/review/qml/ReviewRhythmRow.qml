import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The rhythm highlights side by side, each an equal share of the width.
RowLayout {
    id: rhythm
    property var lines: []
    Layout.fillWidth: true
    spacing: BrannockSpace.l
    Repeater {
        model: rhythm.lines
        delegate: BrannockText {
            required property string modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            text: modelData
            wrapMode: Text.Wrap
        }
    }
}
