import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A matter's content: its name, the label "活动记录" and its records
// newest first, each followed by a hairline. With `opens` set every row is
// a button over its whole rectangle that opens the record.
ColumnLayout {
    id: matter
    objectName: "native-matter-detail"
    // The page object's map (name, rows).
    property var view: ({})
    property bool opens: true
    signal openRecord(int index)
    spacing: 0

    Text {
        objectName: "native-matter-name"
        Layout.fillWidth: true
        text: matter.view.name || ""
        font: BrannockType.title
        color: BrannockTheme.ink
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    BrannockText {
        Layout.fillWidth: true
        role: "meta"
        text: (NativeLanguage.language, NativeLanguage.text("活动记录"))
    }
    Repeater {
        model: matter.view.rows || []
        delegate: ColumnLayout {
            id: row
            required property var modelData
            Layout.fillWidth: true
            spacing: 0
            Item {
                objectName: matter.opens ? row.modelData.accessibilityID : ""
                Layout.fillWidth: true
                implicitHeight: Math.max(68, content.implicitHeight + 2 * BrannockSpace.l)
                Accessible.role: matter.opens ? Accessible.Button : Accessible.StaticText
                Accessible.name: row.modelData.title
                Accessible.onPressAction: if (matter.opens && enabled) matter.openRecord(row.modelData.index)
                // Under the content, over the whole rectangle.
                BrannockQuietButton {
                    objectName: "tapArea"
                    anchors.fill: parent
                    visible: matter.opens
                    focusPolicy: Qt.TabFocus
                    onClicked: matter.openRecord(row.modelData.index)
                }
                ColumnLayout {
                    id: content
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: BrannockSpace.m
                    BrannockText {
                        objectName: "date"
                        Layout.fillWidth: true
                        role: "meta"
                        text: row.modelData.date
                    }
                    Text {
                        objectName: "title"
                        Layout.fillWidth: true
                        text: row.modelData.title
                        font: BrannockType.heading
                        color: BrannockTheme.ink
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    BrannockText {
                        objectName: "timeRange"
                        Layout.fillWidth: true
                        role: "meta"
                        text: row.modelData.timeRange
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 0.5
                color: BrannockTheme.border
            }
        }
    }
}
