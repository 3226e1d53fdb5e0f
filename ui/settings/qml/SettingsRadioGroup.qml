import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// A titled radio group whose options are all visible, the selected one
// marked; a selection that is no option marks none. Picking only asks: the
// mark follows `selection`, which the caller binds to what is stored.
ColumnLayout {
    id: group
    property string title
    property string selection
    // [{id, title}, ...]
    property var options: []
    // Each option's objectName: the prefix, a hyphen-minus and its id.
    property string identifierPrefix
    signal picked(string id)

    Layout.fillWidth: true
    Layout.minimumHeight: 24
    spacing: BrannockSpace.s
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Text {
        text: group.title
        font: BrannockType.label
        color: BrannockTheme.ink
        textFormat: Text.PlainText
    }
    Repeater {
        model: group.options
        delegate: T.AbstractButton {
            id: option
            required property var modelData
            readonly property bool selected: group.selection === modelData.id
            objectName: group.identifierPrefix !== "" ? group.identifierPrefix + "-" + modelData.id : ""
            Layout.fillWidth: true
            implicitHeight: Math.max(28, label.implicitHeight)
            focusPolicy: Qt.TabFocus
            text: modelData.title
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: selected
            onClicked: group.picked(modelData.id)
            contentItem: RowLayout {
                spacing: BrannockSpace.s
                opacity: option.enabled ? 1 : 0.5
                Rectangle {
                    implicitWidth: 14
                    implicitHeight: 14
                    radius: 7
                    color: option.selected ? BrannockTheme.teal : "transparent"
                    border.width: option.selected ? 0 : 1
                    border.color: BrannockTheme.secondary
                    Rectangle {
                        anchors.centerIn: parent
                        visible: option.selected
                        width: 6
                        height: 6
                        radius: 3
                        color: BrannockTheme.paper
                    }
                }
                Text {
                    id: label
                    Layout.fillWidth: true
                    text: option.text
                    font: BrannockType.label
                    color: BrannockTheme.ink
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
