import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// One settings row: a title and an optional detail on the left, the
// caller's control at the trailing edge; at least 44 high.
RowLayout {
    id: row
    property string title
    property string detail
    default property alias control: trailing.data
    spacing: BrannockSpace.m
    Layout.fillWidth: true
    Layout.minimumHeight: 44

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: BrannockSpace.s
        Text {
            Layout.fillWidth: true
            text: row.title
            font: BrannockType.body
            color: BrannockTheme.ink
            textFormat: Text.PlainText
        }
        BrannockText {
            Layout.fillWidth: true
            visible: BrannockRules.showsDetail(row.detail)
            role: "meta"
            text: row.detail
            wrapMode: Text.Wrap
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
        implicitWidth: 8
    }
    RowLayout {
        id: trailing
        // A nested layout fills by default; the control keeps its size.
        Layout.fillWidth: false
        Layout.alignment: Qt.AlignVCenter
    }
}
