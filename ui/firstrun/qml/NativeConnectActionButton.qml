import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.FirstRun

// A connect-step button as wide as the column whose label turns a small
// arc before its text while its work runs.
BrannockActionButton {
    id: button
    property bool progress: false
    Layout.fillWidth: true
    size: "regular"
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            BrannockSymbol {
                objectName: "native-connect-progress"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.progress
                name: "progress"
                size: 14
                color: BrannockRules.actionLabel(button.enabled, button.destructive, button.prominent)
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: button.progress && !NativeMotion.reduceMotion
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: BrannockRules.actionLabel(button.enabled, button.destructive, button.prominent)
                textFormat: Text.PlainText
            }
        }
    }
}
