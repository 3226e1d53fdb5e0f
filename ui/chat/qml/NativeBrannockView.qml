import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Chat

// The chat page: the header, the quiet line, a divider, the failure notice,
// the chat log and the composer, in one column on the paper colour, with
// the relationship and search sheets over it. Everything it shows is the
// page object's, over the host the window hands it as "chatHost".
Rectangle {
    id: view
    objectName: "native-brannock"
    property alias page: page
    property alias log: log
    color: BrannockTheme.paper
    Accessible.name: "native-brannock"
    Accessible.ignored: !page.visible

    NativeChatPageState {
        id: page
        host: chatHost
        onFocusComposer: composer.forceActiveFocus()
    }
    PerformancePageAnchor { page: "brannock"; contents: ({loading: view.page.loading}); rows: view.page.rows; rowsMember: "messages" }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NativeChatHeader {
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.page
            Layout.rightMargin: BrannockSpace.page
            Layout.topMargin: BrannockSpace.toolbarTop
            Layout.bottomMargin: BrannockSpace.m
            page: page
        }
        BrannockText {
            objectName: "native-chat-quiet"
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.l
            Layout.rightMargin: BrannockSpace.l
            visible: text !== ""
            role: "meta"
            text: chatHost ? chatHost.quietMessage : ""
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: BrannockTheme.border
        }
        RowLayout {
            objectName: page.preparing ? "brannock-recent-preparing" : "brannock-recent-stale"
            Layout.fillWidth: true
            Layout.margins: BrannockSpace.m
            visible: page.notice !== ""
            spacing: BrannockSpace.s
            BrannockText {
                objectName: "native-chat-notice"
                Layout.fillWidth: true
                role: "meta"
                text: page.notice
                wrapMode: Text.Wrap
            }
            BrannockQuietButton {
                objectName: "brannock-recent-retry"
                text: (NativeLanguage.language, NativeLanguage.text("重试"))
                onClicked: page.retry()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            NativeChatLog {
                id: log
                anchors.fill: parent
                page: page
            }
            BrannockQuietButton {
                id: newMessages
                objectName: "native-chat-new-messages"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: BrannockSpace.s
                visible: page.showsNewMessages
                leftPadding: BrannockSpace.m
                rightPadding: BrannockSpace.m
                implicitHeight: Math.max(32, implicitContentHeight + 2 * BrannockSpace.s)
                onClicked: page.showNewMessages()
                contentItem: Row {
                    spacing: BrannockSpace.xs
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2193"
                        font: BrannockType.meta
                        color: BrannockTheme.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: (NativeLanguage.language, NativeLanguage.text("新消息"))
                        font: BrannockType.meta
                        color: BrannockTheme.ink
                        textFormat: Text.PlainText
                    }
                }
                background: BrannockShape {
                    capsule: true
                    fillColor: BrannockTheme.surface
                    strokeWidth: 1
                    strokeColor: BrannockTheme.controlBorder
                }
            }
        }
        NativeChatComposer { id: composer; Layout.fillWidth: true; page: page }
    }

    // The sheets follow the page's flags: its header opens them, and its
    // rules (hiding, a data reset) close them; closing one by Escape or its
    // button clears the flags. Each is built when it first opens, and kept.
    readonly property bool relationshipOpen: page.relationshipOpen
    readonly property bool searchOpen: page.searchOpen
    property NativeRelationshipSheet relationshipSheet: null
    property NativeChatSearchSheet searchSheet: null
    onRelationshipOpenChanged: {
        if (relationshipOpen && !relationshipSheet)
            relationshipSheet = relationshipSheetComponent.createObject(view)
        if (relationshipSheet)
            relationshipOpen ? relationshipSheet.open() : relationshipSheet.close()
    }
    onSearchOpenChanged: {
        if (searchOpen && !searchSheet)
            searchSheet = searchSheetComponent.createObject(view)
        if (searchSheet)
            searchOpen ? searchSheet.open() : searchSheet.close()
    }
    // The sheets sit in this page: a page built before it joins its window
    // (the workbench keeps its pages) finds no window overlay to sit in.
    Component {
        id: relationshipSheetComponent
        NativeRelationshipSheet {
            parent: view
            onDismissed: if (page.relationshipOpen) page.closeSheets()
        }
    }
    Component {
        id: searchSheetComponent
        NativeChatSearchSheet {
            parent: view
            onDismissed: if (page.searchOpen) page.closeSheets()
        }
    }
}
