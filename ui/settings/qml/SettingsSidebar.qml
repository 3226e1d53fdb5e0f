import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// The panes, one button each, with the badge a pane warns with. A button
// selects its pane (again, when it is shown: that clears a highlight) and
// brings the window forward.
Rectangle {
    id: sidebar
    objectName: "native-settings-sidebar"
    color: BrannockTheme.paper

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * BrannockSpace.s
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: BrannockSpace.s
            y: BrannockSpace.s
            width: sidebar.width - 2 * BrannockSpace.s
            spacing: BrannockSpace.xs

            Repeater {
                model: settings.sidebar
                delegate: T.AbstractButton {
                    id: button
                    required property var modelData
                    readonly property bool selected: settings.pane === modelData.pane
                    readonly property string badge: settings.badges[modelData.pane] || ""
                    objectName: "native-settings-pane-" + modelData.pane
                    Layout.fillWidth: true
                    implicitHeight: Math.max(44, label.implicitHeight)
                    leftPadding: 10
                    rightPadding: 10
                    hoverEnabled: true
                    text: modelData.title
                    Accessible.name: modelData.title
                    Accessible.selected: selected
                    onClicked: settings.selectPane(modelData.pane)

                    background: BrannockShape {
                        radius: BrannockRadius.control
                        fillColor: button.selected ? BrannockTheme.selected
                                 : button.pressed ? BrannockTheme.pressed
                                 : button.hovered ? BrannockTheme.hover : "transparent"
                    }
                    contentItem: RowLayout {
                        id: label
                        spacing: BrannockSpace.s
                        Item {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            BrannockSymbol {
                                anchors.centerIn: parent
                                // The symbols the design system draws; the other panes show none.
                                name: ({ needsAttention: "exclamationmark.circle", about: "info.circle" })[button.modelData.pane] || ""
                                visible: name !== ""
                                color: BrannockTheme.secondary
                                size: 15
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: button.modelData.title
                            font: button.selected ? BrannockType.bodySemibold : BrannockType.body
                            color: BrannockTheme.ink
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "native-settings-badge-" + button.modelData.pane
                            visible: button.badge !== ""
                            text: button.badge
                            font: BrannockType.meta
                            color: BrannockTheme.warning
                        }
                    }
                }
            }
        }
    }
}
