import QtQuick
import QtQuick.Controls as C
import Kelwick.Design
import Kelwick.Chat

// The scrolling conversation: the load-earlier button, the loading and
// empty states, every timeline row (all built), the rows the page makes up
// and the typing bubble, then the end spacer. It reports its geometry to
// the page and performs the page's scrolls; none is animated.
Flickable {
    id: log
    property NativeChatPageState page
    objectName: "native-chat-log"
    clip: true
    contentWidth: width
    contentHeight: content.y + content.height + BrannockSpace.page
    boundsBehavior: Flickable.StopAtBounds
    C.ScrollBar.vertical: C.ScrollBar {
        policy: C.ScrollBar.AlwaysOn
    }

    function report() {
        if (!page)
            return
        page.setContentGeometry(-contentY, contentHeight - contentY, contentHeight)
    }
    function settle() {
        rows.forceLayout()
        content.forceLayout()
    }
    function scrollToEnd() {
        settle()
        contentY = Math.max(0, contentHeight - height)
    }
    function reveal(id) {
        const index = id === "" ? -1 : page.rows.indexOf(id)
        const item = index >= 0 ? repeater.itemAt(index) : null
        if (!item) {
            scrollToEnd()
            return
        }
        settle()
        const y = item.mapToItem(content, 0, 0).y + content.y
        contentY = Math.max(0, Math.min(contentHeight - height, y + item.height / 2 - height / 2))
    }

    onHeightChanged: {
        if (page)
            page.setViewportHeight(height)
        report()
    }
    onContentYChanged: report()
    onContentHeightChanged: report()
    Component.onCompleted: {
        if (page)
            page.setViewportHeight(height)
        report()
    }
    NativeChatMessageMenu {
        id: rowMenu
        page: log.page
    }
    Connections {
        target: log.page
        function onScrollToEnd() { log.scrollToEnd() }
        function onRevealRow(id) { log.reveal(id) }
    }

    Column {
        id: content
        x: Math.max(BrannockSpace.page, (log.width - width) / 2)
        y: BrannockSpace.page
        width: Math.min(760, log.width - 2 * BrannockSpace.page)
        spacing: BrannockSpace.xl

        BrannockQuietButton {
            objectName: "native-chat-load-earlier"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: log.page.showsLoadEarlier
            enabled: !log.page.loading
            text: log.page.loadEarlierTitle
            onClicked: log.page.loadEarlier()
        }
        BrannockLoading {
            width: content.width
            visible: log.page.showsLoadingRow
            text: (NativeLanguage.language, NativeLanguage.text("正在读取聊天时间线…"))
        }
        BrannockEmpty {
            objectName: "native-chat-empty"
            width: content.width
            visible: log.page.showsEmpty
            icon: "bubble.left.and.bubble.right"
            title: (NativeLanguage.language, NativeLanguage.text("有什么想和 Brannock 说的？"))
        }
        Column {
            id: rows
            width: content.width
            visible: repeater.count > 0
            Repeater {
                id: repeater
                model: log.page.rows
                NativeChatTimelineEntry {
                    id: entry
                    required property int index
                    width: rows.width
                    page: log.page
                    menu: rowMenu
                    typingAvatarSource: log.page.avatarSource
                    // Every row is built and laid out, but only the bubbles
                    // within a screen of the viewport are drawn: a page opens
                    // at its end with hundreds of rows above it. Until the
                    // column has placed its rows, all but the first stand at
                    // 0, and those draw nothing yet.
                    drawsBubble: {
                        if (entry.y <= 0 && entry.index > 0)
                            return false
                        const top = entry.y + rows.y + content.y
                        return top + entry.height >= log.contentY - log.height && top <= log.contentY + 2 * log.height
                    }
                }
            }
        }
        NativeChatMessageRow {
            objectName: "native-chat-pending"
            width: content.width
            visible: log.page.pendingRow.kind !== undefined
            row: log.page.pendingRow
            page: log.page
            menu: rowMenu
        }
        NativeChatMessageRow {
            objectName: "native-chat-arriving"
            width: content.width
            visible: log.page.arrivingRow.kind !== undefined
            row: log.page.arrivingRow
            page: log.page
            menu: rowMenu
        }
        NativeChatTypingBubble {
            width: content.width
            visible: log.page.showsTypingIndicator
            avatarSource: log.page.avatarSource
        }
        Item {
            id: latest
            objectName: "latest"
            width: 1
            height: 1
        }
    }
}
