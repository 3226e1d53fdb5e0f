import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Settings

// How often the observed activity is organised: a radio group of every 15
// and every 30 minutes, both always visible, the stored one marked. A
// stored value that is neither marks none. A choice is written at once;
// the marks follow what the settings hold, so a refused write shows the
// old choice again.
ColumnLayout {
    id: menu
    objectName: "native-organizing-interval-menu"
    property NativeOrganizingInterval interval: NativeOrganizingInterval { host: settings }
    readonly property var values: interval.state

    Layout.fillWidth: true
    Layout.minimumHeight: 24
    spacing: BrannockSpace.s
    Accessible.role: Accessible.Grouping
    Accessible.name: values.title || ""

    Text {
        text: menu.values.title || ""
        font: BrannockType.label
        color: BrannockTheme.ink
        textFormat: Text.PlainText
    }
    Repeater {
        model: menu.values.options || []
        delegate: T.AbstractButton {
            id: option
            required property var modelData
            readonly property bool selected: menu.values.selected === modelData.value
            objectName: "native-organizing-interval-" + modelData.value
            Layout.fillWidth: true
            implicitHeight: Math.max(28, label.implicitHeight)
            focusPolicy: Qt.TabFocus
            text: modelData.label
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: selected
            onClicked: menu.interval.choose(modelData.value)
            contentItem: RowLayout {
                spacing: BrannockSpace.s
                Rectangle {
                    objectName: option.selected ? "native-organizing-interval-mark" : ""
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
