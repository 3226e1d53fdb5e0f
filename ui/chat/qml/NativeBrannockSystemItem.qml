import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A one-line notice of the timeline: its icon, its text and its time.
RowLayout {
    property var row: ({})
    spacing: BrannockSpace.s
    BrannockSymbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2 + BrannockSpace.xs
        name: row.icon || "checkmark"
        size: 11
        color: BrannockTheme.secondary
    }
    BrannockText {
        Layout.fillWidth: true
        Layout.topMargin: BrannockSpace.xs
        Layout.bottomMargin: BrannockSpace.xs
        role: "meta"
        text: row.text || ""
        wrapMode: Text.Wrap
    }
    BrannockText {
        Layout.alignment: Qt.AlignTop
        Layout.leftMargin: 4
        Layout.topMargin: BrannockSpace.xs
        role: "meta"
        text: row.time || ""
        visible: text !== ""
    }
}
