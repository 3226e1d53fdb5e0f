import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A labelled value of a settings form: the label at the leading edge, the
// value (plain text, as it is) at the trailing one in the secondary
// colour; at least 24 high. A selectable value can be selected and copied.
RowLayout {
    id: row
    property string label
    property string value
    property bool selectable: false
    property color valueColor: BrannockTheme.secondary
    // The value's text, for those who read the row.
    property alias text: valueText.text
    Layout.fillWidth: true
    Layout.minimumHeight: 24
    Layout.leftMargin: BrannockSpace.s
    Layout.rightMargin: BrannockSpace.s
    spacing: BrannockSpace.m

    Text {
        Layout.alignment: Qt.AlignVCenter
        text: row.label
        font: BrannockType.body
        color: BrannockTheme.ink
        textFormat: Text.PlainText
    }
    TextEdit {
        id: valueText
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        horizontalAlignment: TextEdit.AlignRight
        readOnly: true
        selectByMouse: row.selectable
        activeFocusOnPress: row.selectable
        wrapMode: TextEdit.WrapAnywhere
        clip: true
        textFormat: TextEdit.PlainText
        font: BrannockType.body
        color: row.valueColor
        selectionColor: BrannockTheme.highlight
        selectedTextColor: BrannockTheme.ink
        text: row.value
    }
}
