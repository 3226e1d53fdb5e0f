import QtQuick
import Kelwick.Design

// The character's head beside a bubble of three pulsing dots, redrawn at
// most twelve times a second and standing still under reduce motion.
Item {
    id: typing
    property string avatarSource
    objectName: "native-chat-typing"
    implicitHeight: Math.max(64, dots.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: NativeLanguage.text("Brannock 正在输入")

    // Raised by the timer: the dots read their opacity again.
    property int frame: 0
    Timer {
        interval: 1000 / 12
        repeat: true
        running: typing.visible && !NativeMotion.reduceMotion
        onTriggered: typing.frame++
    }

    NativeBrannockMoodAvatar {
        source: typing.avatarSource
        size: 64
    }
    Item {
        id: dots
        x: 64 + 8
        width: row.width + 2 * BrannockSpace.m
        height: Math.max(44, row.height + 2 * BrannockSpace.m)
        NativeChatBubbleBackground {
            anchors.fill: parent
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: BrannockSpace.xs
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    width: 6
                    height: 6
                    radius: 3
                    color: BrannockTheme.bubbleInk
                    opacity: typing.frame >= 0 ? chatHost.typingDotOpacity(index, NativeMotion.reduceMotion) : 1
                }
            }
        }
    }
}
