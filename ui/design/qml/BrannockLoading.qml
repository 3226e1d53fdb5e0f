import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design

// A row shown while a page loads.
RowLayout {
    property string text
    spacing: BrannockSpace.s
    Layout.fillWidth: true
    C.BusyIndicator {
        implicitWidth: 16
        implicitHeight: 16
        running: true
    }
    BrannockText {
        Layout.fillWidth: true
        role: "meta"
        text: parent.text
    }
}
