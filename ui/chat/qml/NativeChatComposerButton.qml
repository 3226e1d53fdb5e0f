import QtQuick
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Chat

// The composer's trailing button: microphone, recording, send or stop, a
// symbol on a 44-point circle, with the send anchor laid behind it. A new
// symbol cross-fades in over 0.15 s, or at once under Reduce Motion.
Item {
    id: group
    property QtObject composer
    readonly property string look: composer ? composer.trailingState : "microphone"
    readonly property bool filled: look !== "microphone"
    readonly property string symbol: look === "send" ? "arrow.up" : look === "microphone" ? "mic" : "stop.fill"
    readonly property int fade: NativeMotion.reduceMotion ? 0 : 150
    objectName: composer ? composer.trailingGroupName : "native-chat-composer-action"
    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: objectName

    NativeComposerSendAnchor {
        objectName: "native-chat-send-anchor"
        anchors.fill: parent
        composer: group.composer
        publishing: group.composer ? group.composer.sendAnchorVisible : false
    }
    T.AbstractButton {
        id: button
        objectName: "native-chat-trailing-button"
        anchors.fill: parent
        enabled: group.composer ? group.composer.trailingEnabled : false
        focusPolicy: Qt.TabFocus
        Accessible.name: group.composer ? group.composer.trailingLabel : ""
        onClicked: group.composer.pressTrailingButton()
        // The circle is the button's hit shape.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const dx = point.x - button.width / 2, dy = point.y - button.height / 2
                return dx * dx + dy * dy <= button.width * button.width / 4
            }
        }
        background: Rectangle {
            radius: width / 2
            opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.4
            color: group.look === "recording" ? BrannockTheme.warning
                 : group.filled ? BrannockTheme.action : "transparent"
            Behavior on color {
                enabled: group.fade > 0
                ColorAnimation { duration: group.fade }
            }
        }
        contentItem: Item {
            Repeater {
                model: ["mic", "arrow.up", "stop.fill"]
                NativeChatComposerSymbol {
                    required property string modelData
                    anchors.centerIn: parent
                    name: modelData
                    color: group.filled ? "white" : BrannockTheme.secondary
                    opacity: group.symbol === modelData ? 1 : 0
                    Behavior on opacity {
                        enabled: group.fade > 0
                        NumberAnimation { duration: group.fade }
                    }
                }
            }
        }
        BrannockShape {
            anchors.fill: parent
            capsule: true
            strokeWidth: 2
            strokeColor: BrannockRules.quietRing(button.enabled, button.visualFocus)
        }
    }
}
