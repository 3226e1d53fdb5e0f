import QtQuick
import Kelwick.Design
import Kelwick.Chat

// One timeline entry: its gap above, the time line when one goes above it,
// and its row: a correction receipt, a system line or a message.
Column {
    id: entry
    required property var row
    required property string rowID
    property NativeChatPageState page
    property string typingAvatarSource
    property NativeChatMessageMenu menu
    // Whether a message's bubble draws its shape (NativeChatMessageRow).
    property bool drawsBubble: true
    // Whether the entry's content is built yet: the log builds the rows
    // above its first screen a few at a time after the page has shown.
    property bool built: true
    objectName: "native-chat-row:" + rowID
    visible: built
    topPadding: built ? row.topMargin || 0 : 0
    spacing: BrannockSpace.m

    // The time line, built only above the rows that have one.
    Loader {
        width: entry.width
        active: entry.built && !!entry.row.separator
        visible: active
        sourceComponent: BrannockText {
            role: "meta"
            horizontalAlignment: Text.AlignHCenter
            text: entry.row.separator || ""
        }
    }
    Loader {
        width: entry.width
        active: entry.built
        sourceComponent: entry.row.kind === "receipt" ? receipt : entry.row.kind === "system" ? system : message
    }
    Component {
        id: receipt
        NativeChatReceipt { row: entry.row }
    }
    Component {
        id: system
        NativeBrannockSystemItem { row: entry.row }
    }
    Component {
        id: message
        NativeChatMessageRow {
            row: entry.row
            page: entry.page
            menu: entry.menu
            typingAvatarSource: entry.typingAvatarSource
            drawsBubble: entry.drawsBubble
        }
    }
}
