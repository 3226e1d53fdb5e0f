import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The top of a page: its title and an optional subtitle that wraps.
ColumnLayout {
    property string title
    property string subtitle
    spacing: BrannockSpace.s
    Layout.fillWidth: true

    BrannockText {
        role: "title"
        text: parent.title
    }
    BrannockText {
        Layout.fillWidth: true
        visible: parent.subtitle !== ""
        role: "meta"
        text: parent.subtitle
        wrapMode: Text.Wrap
    }
}
