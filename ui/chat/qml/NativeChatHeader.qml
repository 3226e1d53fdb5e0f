import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Chat

// Who the user talks to and the page's two actions: the wide form when it
// fits the width, else the compact one (the chip shows only the bond, and
// the two buttons touch).
Item {
    id: header
    property NativeChatPageState page
    objectName: "native-chat-header"
    // The wide form's natural width, from its parts.
    readonly property real wideWidth: wideIdentity.naturalWidth + BrannockSpace.m + wideActions.implicitWidth
    readonly property bool compact: wideWidth > width
    implicitHeight: compact ? compactRow.implicitHeight : wideRow.implicitHeight

    RowLayout {
        id: wideRow
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !header.compact
        spacing: BrannockSpace.m
        NativeChatHeaderIdentity {
            id: wideIdentity
            page: header.page
        }
        Item { Layout.fillWidth: true }
        NativeChatHeaderActions {
            id: wideActions
            page: header.page
            compact: false
        }
    }
    RowLayout {
        id: compactRow
        anchors.left: parent.left
        anchors.right: parent.right
        visible: header.compact
        spacing: BrannockSpace.s
        NativeChatHeaderIdentity {
            Layout.fillWidth: true
            page: header.page
        }
        NativeChatHeaderActions {
            page: header.page
            compact: true
        }
    }
}
