import QtQuick
import QtQuick.Controls as C
import Kelwick.Design
import Kelwick.Chat

// One message: the user's bubble on the trailing side, or the character's
// head column and bubble on the leading side; while a reply is spoken and
// nothing of it is revealed, the typing bubble in its place. Everything it
// shows is the page's `row`; its menu acts on the message's whole text.
Item {
    id: message
    property var row: ({})
    property NativeChatPageState page
    // The log's one menu for every bubble.
    property NativeChatMessageMenu menu
    // The typing bubble's head.
    property string typingAvatarSource
    // Whether the bubble's painted shape is built: each is an image of its
    // own, so the log draws only those near its viewport.
    property bool drawsBubble: true
    readonly property bool userSide: !!row.userSide
    readonly property bool typing: row.form === "typing"
    readonly property real bubbleRoom: userSide ? width - 36 - 8 : width - 64 - 8 - 8 - 24

    implicitHeight: typing ? typingBubble.height : Math.max(userSide ? 0 : 64, bubble.height)

    // Built only while it shows: every row of the log is built.
    Loader {
        id: typingBubble
        active: message.typing
        width: parent.width
        sourceComponent: NativeChatTypingBubble {
            avatarSource: message.typingAvatarSource
        }
    }

    Item {
        objectName: "native-chat-avatar"
        visible: !message.userSide && !message.typing
        width: 64
        height: 64
        Accessible.ignored: true
        // Only the first row of a run shows the head.
        Loader {
            anchors.fill: parent
            active: !!message.row.showsAvatar && !!message.row.avatarSource
            sourceComponent: Image {
                source: message.row.avatarSource
                sourceSize: Qt.size(128, 128)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
        }
        Loader {
            active: !!message.row.showsAvatar && !message.row.avatarSource
            sourceComponent: NativeBrannockMoodAvatar {
                size: 64
            }
        }
    }

    Item {
        id: bubble
        objectName: "native-chat-bubble"
        visible: !message.typing
        x: message.userSide ? message.width - width : 64 + 8
        width: column.width + 2 * BrannockSpace.m
        height: column.height + 2 * BrannockSpace.m
        Accessible.role: Accessible.StaticText
        Accessible.name: message.row.main || ""
        Accessible.description: message.row.aside ? NativeLanguage.text("心里话：%@").replace("%@", message.row.aside) : ""

        // One shape for either side (the character's is the typing
        // bubble's background): a row builds one painted item, not two,
        // and only while it is near the log's viewport.
        Loader {
            anchors.fill: parent
            active: message.drawsBubble
            sourceComponent: BrannockShape {
                radius: message.userSide ? BrannockRadius.control : BrannockRadius.floating
                fillColor: message.userSide ? BrannockTheme.tint : BrannockTheme.bubbleFillTop
                strokeWidth: message.userSide ? 1 / Math.max(1, Screen.devicePixelRatio) : 1
                strokeColor: message.userSide ? BrannockTheme.border : BrannockTheme.bubbleBorder
            }
        }
        Column {
            id: column
            x: BrannockSpace.m
            y: BrannockSpace.m
            spacing: BrannockSpace.m
            NativeChatBubbleText {
                objectName: "native-chat-text"
                rich: !!message.row.hasLinks
                html: message.row.mainHtml || ""
                plain: message.row.main || ""
                maxWidth: message.bubbleRoom - 2 * BrannockSpace.m
                font: BrannockType.body
                color: message.userSide ? BrannockTheme.ink : BrannockTheme.bubbleInk
                onLink: url => message.page.openLink(url)
            }
            // Built only for a row with an aside: most rows have none.
            Loader {
                active: !!message.row.aside
                visible: active
                sourceComponent: NativeChatBubbleText {
                    objectName: "native-chat-aside"
                    // The aside is italic: rich text, as the meta font
                    // keeps its families only as a whole.
                    rich: true
                    html: "<i>" + (message.row.asideHtml || "") + "</i>"
                    maxWidth: message.bubbleRoom - 2 * BrannockSpace.m
                    font: BrannockType.meta
                    color: message.userSide ? BrannockTheme.secondary : BrannockTheme.bubbleAside
                    onLink: url => message.page.openLink(url)
                }
            }
        }
        HoverHandler {
            id: hover
        }
        C.ToolTip.visible: hover.hovered && !!message.row.tooltip
        C.ToolTip.text: message.row.tooltip || ""
        C.ToolTip.delay: 600
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: if (message.menu) message.menu.openFor(message.row)
        }
    }
}
