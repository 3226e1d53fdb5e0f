import QtQuick
import QtQuick.Controls as C
import Kelwick.Design
import Kelwick.Chat

// The scrolling conversation: the load-earlier button, the loading and
// empty states, every timeline row, the rows the page makes up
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
    // Lays out `item` and everything in it, innermost first (positioners
    // otherwise place their children only before the next frame).
    function layOut(item) {
        const children = item.children
        for (let i = 0; i < children.length; ++i)
            layOut(children[i])
        item.ensurePolished()
    }
    function reveal(id) {
        const index = id === "" ? -1 : page.rows.indexOf(id)
        if (index >= 0 && builtFrom > 0) {
            // The rows are new: the row's place depends on every row above
            // it, so those are built (when it is one of them) and laid out
            // now rather than before the next frame.
            if (index < builtFrom)
                builtFrom = 0
            for (let i = builtFrom; i < repeater.count; ++i)
                layOut(repeater.itemAt(i))
        }
        const item = index >= 0 ? repeater.itemAt(index) : null
        if (!item) {
            scrollToEnd()
            return
        }
        settle()
        const y = item.mapToItem(content, 0, 0).y + content.y
        contentY = Math.max(0, Math.min(contentHeight - height, y + item.height / 2 - height / 2))
        keep(item)
    }

    // A long conversation opens at its end: the rows of its first screen
    // are built before the first frame, and the older ones above them a few
    // at a time on the frames that follow, the view keeping its place while
    // they come in. Rows that join later are built at once; a reveal builds
    // whatever is left first.
    readonly property int firstBuild: Math.max(12, Math.ceil(height / 40))
    readonly property int buildStep: 16
    readonly property int unbuilt: 1 << 30
    // Rows from this index on are built.
    property int builtFrom: unbuilt
    // The topmost built row while older rows are being built above it.
    property Item keeper: null
    property real keeperY: 0
    readonly property bool building: builtFrom > 0 && builtFrom < unbuilt

    function rowsArrived() {
        const count = page ? page.rows.count : 0
        if (count === 0)
            builtFrom = unbuilt
        else if (builtFrom > count)
            builtFrom = Math.max(0, count - firstBuild)
    }
    // Holds `item` where it stands in the viewport while the rows above it
    // are still being built and laid out.
    function keep(item) {
        keeper = item
        keeperY = item ? item.y : 0
    }
    function buildMore() {
        keep(repeater.itemAt(builtFrom))
        builtFrom = Math.max(0, builtFrom - buildStep)
    }
    Timer {
        interval: 16
        repeat: true
        // Its first tick comes after the frame the newest rows asked for.
        running: log.building
        onTriggered: log.buildMore()
    }
    // Releases the kept row once the last rows built have been laid out.
    Timer {
        interval: 250
        running: log.keeper !== null && log.builtFrom === 0
        onTriggered: log.keeper = null
    }
    // The kept row moves down as the rows above it grow; the view follows
    // once the content's height has grown with them (the column places its
    // rows before it takes its new height), so that it never stands past
    // the content's end.
    property real keptMove: 0
    Connections {
        target: log.keeper
        function onYChanged() {
            log.keptMove += log.keeper.y - log.keeperY
            log.keeperY = log.keeper.y
        }
    }
    Connections {
        target: log.page ? log.page.rows : null
        function onCountChanged() { log.rowsArrived() }
    }

    onHeightChanged: {
        if (page)
            page.setViewportHeight(height)
        report()
    }
    onContentYChanged: {
        // Scrolled all the way up while older rows are still to come: they
        // come at once, and the view shows the conversation's true top.
        if (building && contentY <= 0) {
            keeper = null
            keptMove = 0
            builtFrom = 0
        }
        report()
    }
    onContentHeightChanged: {
        if (keptMove !== 0) {
            const moved = keptMove
            keptMove = 0
            contentY = Math.max(0, contentY + moved)
        }
        report()
    }
    Component.onCompleted: {
        rowsArrived()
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
                    built: index >= log.builtFrom
                    // Only the bubbles within a screen of the viewport are
                    // drawn: a page opens at its end with hundreds of rows
                    // above it. Until the column has placed its rows, all but
                    // the first stand at 0, and those draw nothing yet.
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
