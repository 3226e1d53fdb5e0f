import QtQuick
import Kelwick.Design
import Kelwick.FirstRun

// The seven first-run poses side by side at the head size of a 600-point
// page, each under a bubble tail's tip: the heads should be of one size,
// centred under the tips, and the feet on one line.
Rectangle {
    color: BrannockTheme.paper
    implicitWidth: 1120
    implicitHeight: 420
    Row {
        anchors.centerIn: parent
        spacing: 0
        Repeater {
            model: ["meeting", "account", "settle", "about", "recording", "permission", "done"]
            Column {
                width: 160
                spacing: 10
                NativeFirstRunFrameState {
                    id: sprite
                    host: firstRunHost
                    pose: modelData
                    pageWidth: 600
                }
                NativeFirstRunBubbleTail {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 14
                    height: 8
                    fillColor: BrannockTheme.bubbleFillBottom
                    strokeWidth: 1
                    strokeColor: BrannockTheme.bubbleBorder
                }
                Item {
                    width: parent.width
                    height: 260
                    NativeFirstRunCharacter {
                        width: parent.width
                        anchors.bottom: parent.bottom
                        frameState: sprite
                    }
                    // A guide at the sprite's top: the poses differ in
                    // height, the heads under it do not.
                    Rectangle {
                        width: parent.width; height: 1; color: BrannockTheme.teal; opacity: 0.35
                        y: parent.height - sprite.spriteHeight
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData
                    color: BrannockTheme.secondary
                    font.pixelSize: 12
                }
            }
        }
    }
}
