import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// A radio group: its title, then every option with a mark on the selected
// one ({value, label}; a selection that is no option marks none). A choice
// only asks for the change (`picked`); the marks follow `selection`, so a
// refused write shows the old choice again. Each option is named
// `namePrefix` and its value, the mark `namePrefix` and "mark".
ColumnLayout {
    id: group
    property string title
    property var options: []
    property var selection
    property string namePrefix
    property font labelFont: BrannockType.label
    signal picked(var value)

    Layout.fillWidth: true
    Layout.minimumHeight: 24
    spacing: BrannockSpace.s
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Text {
        text: group.title
        font: group.labelFont
        color: group.enabled ? BrannockTheme.ink : BrannockTheme.secondary
        textFormat: Text.PlainText
    }
    Repeater {
        model: group.options
        delegate: T.AbstractButton {
            id: option
            required property var modelData
            readonly property bool selected: group.selection === modelData.value
            objectName: group.namePrefix + modelData.value
            Layout.fillWidth: true
            implicitHeight: Math.max(28, label.implicitHeight)
            focusPolicy: Qt.TabFocus
            text: modelData.label
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: selected
            onClicked: group.picked(modelData.value)
            contentItem: RowLayout {
                spacing: BrannockSpace.s
                opacity: option.enabled ? 1 : 0.45
                Rectangle {
                    objectName: option.selected ? group.namePrefix + "mark" : ""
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
                    font: group.labelFont
                    color: BrannockTheme.ink
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
