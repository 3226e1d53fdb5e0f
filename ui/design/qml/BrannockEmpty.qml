import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// An empty state: a symbol, a title and an optional detail that wraps.
Item {
    id: empty
    property string icon
    property string title
    property string detail
    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 2 * BrannockSpace.l
    implicitHeight: column.implicitHeight + 2 * BrannockSpace.l

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: BrannockSpace.l
        spacing: BrannockSpace.s
        BrannockSymbol {
            name: empty.icon
            size: 16
            color: BrannockTheme.teal
        }
        Text {
            text: empty.title
            font: BrannockType.bodySemibold
            color: BrannockTheme.ink
            textFormat: Text.PlainText
        }
        BrannockText {
            Layout.fillWidth: true
            visible: empty.detail !== ""
            role: "meta"
            text: empty.detail
            wrapMode: Text.Wrap
        }
    }
}
