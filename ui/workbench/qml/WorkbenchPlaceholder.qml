import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// Stands where a page of another part of the program will be, under the
// page's own name, so the window's states can be seen and driven before
// that page exists.
WorkbenchPage {
    id: placeholder
    property string title
    property string detail
    // Buttons under the texts.
    property alias actions: column.data
    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * BrannockSpace.page, 360)
        spacing: BrannockSpace.s
        BrannockText {
            Layout.fillWidth: true
            role: "heading"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: placeholder.title
        }
        BrannockText {
            Layout.fillWidth: true
            visible: text !== ""
            role: "meta"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: placeholder.detail
        }
    }
}
