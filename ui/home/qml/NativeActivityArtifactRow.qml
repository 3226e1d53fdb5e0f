import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A screenshot or attachment of a record: its text and the button that
// opens it.
RowLayout {
    id: row
    required property var modelData
    required property int index
    property string label
    property string buttonTitle
    property bool buttonEnabled: true
    signal open()
    spacing: BrannockSpace.s
    BrannockText {
        Layout.fillWidth: true
        role: "meta"
        elide: Text.ElideRight
        text: row.label
    }
    BrannockQuietButton {
        objectName: "open"
        font: BrannockType.meta
        enabled: row.buttonEnabled
        text: row.buttonTitle
        onClicked: row.open()
    }
}
