import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The panel of what is still ahead, from a panel map of the page content:
// a week's days under their titles, a day's items, and the count of the
// items left out.
ReviewPanel {
    id: upcoming
    property var panel: null
    visible: !!panel
    objectName: panel ? panel.identifier : ""
    title: panel ? panel.title : ""

    BrannockText {
        visible: !!upcoming.panel && upcoming.panel.emptyLine !== undefined && upcoming.panel.emptyLine !== null
        role: "meta"
        text: visible ? upcoming.panel.emptyLine : ""
    }
    Repeater {
        model: upcoming.panel ? upcoming.panel.days : []
        delegate: ColumnLayout {
            id: dayGroup
            required property var modelData
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                visible: dayGroup.modelData.heading !== undefined && dayGroup.modelData.heading !== null
                text: visible ? dayGroup.modelData.heading : ""
            }
            Repeater {
                model: dayGroup.modelData.items
                delegate: RowLayout {
                    id: itemRow
                    required property var modelData
                    readonly property bool timed: modelData.time !== undefined && modelData.time !== null
                    Layout.fillWidth: true
                    spacing: BrannockSpace.m
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.accessibleName
                    BrannockText {
                        visible: itemRow.timed
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 56
                        role: "meta"
                        text: itemRow.timed ? itemRow.modelData.time : ""
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: BrannockSpace.xs
                        BrannockText {
                            Layout.fillWidth: true
                            text: itemRow.modelData.title
                            wrapMode: Text.Wrap
                        }
                        BrannockText {
                            visible: itemRow.modelData.source !== undefined && itemRow.modelData.source !== null
                            role: "meta"
                            text: visible ? itemRow.modelData.source : ""
                        }
                    }
                }
            }
        }
    }
    BrannockText {
        visible: !!upcoming.panel && upcoming.panel.more !== undefined && upcoming.panel.more !== null
        role: "meta"
        text: visible ? upcoming.panel.more : ""
    }
}
