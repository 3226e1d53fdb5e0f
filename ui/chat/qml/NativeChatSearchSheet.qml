import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Chat

// The history search sheet: a modal popup centred in the window over a
// dimmed page, 520 by 560 (less in a smaller window). The field and its two
// buttons, then the hits with what follows them: the loading row, the
// failure notice, the no-hits text and "更早". Escape closes it; closing
// drops its read and everything it showed.
C.Popup {
    id: sheet
    property alias search: search
    // The sheet went away, by Escape, its button or the page's rules.
    signal dismissed()

    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: C.Popup.CloseOnEscape
    width: Math.min(520, parent ? parent.width - 48 : 520)
    height: Math.min(560, parent ? parent.height - 48 : 560)
    padding: BrannockSpace.page
    onOpened: field.forceActiveFocus()
    onClosed: {
        search.close()
        sheet.dismissed()
    }

    C.Overlay.modal: Rectangle { color: "#33000000" }
    background: BrannockShape {
        radius: BrannockRadius.floating
        fillColor: BrannockTheme.paper
        strokeWidth: 1
        strokeColor: BrannockTheme.border
    }

    NativeChatSearchState {
        id: search
        host: chatHost
    }

    contentItem: ColumnLayout {
        objectName: "native-chat-search-sheet"
        spacing: BrannockSpace.m

        RowLayout {
            Layout.fillWidth: true
            BrannockInputField {
                id: field
                objectName: "native-chat-search-field"
                Layout.fillWidth: true
                placeholderText: (NativeLanguage.language, NativeLanguage.text("搜索消息"))
                text: search.query
                onTextEdited: search.query = text
                // Return is not gated by the button: the model trims first.
                onAccepted: search.submit()
            }
            BrannockQuietButton {
                objectName: "native-chat-search-submit"
                text: (NativeLanguage.language, NativeLanguage.text("搜索"))
                enabled: search.canSearch
                onClicked: search.submit()
            }
            BrannockQuietButton {
                objectName: "native-chat-search-close"
                text: (NativeLanguage.language, NativeLanguage.text("关闭"))
                onClicked: sheet.close()
            }
        }

        ListView {
            id: hits
            objectName: "native-chat-search-hits"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: BrannockSpace.l
            boundsBehavior: Flickable.StopAtBounds
            model: search.hits
            C.ScrollBar.vertical: C.ScrollBar {}
            delegate: ColumnLayout {
                required property string hitID
                required property string period
                required property string snippet
                objectName: "native-chat-search-hit:" + hitID
                width: ListView.view.width
                spacing: BrannockSpace.s
                BrannockText {
                    objectName: "native-chat-search-period"
                    Layout.fillWidth: true
                    role: "meta"
                    text: period
                    wrapMode: Text.Wrap
                }
                // Selectable, so that a hit can be copied; nothing else.
                TextEdit {
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: BrannockType.body
                    color: BrannockTheme.ink
                    selectionColor: BrannockTheme.highlight
                    selectedTextColor: BrannockTheme.ink
                    text: snippet
                }
            }
            // What follows the hits, one list spacing below the last of them.
            footer: Item {
                width: ListView.view ? ListView.view.width : 0
                height: after.implicitHeight + (hits.count > 0 && after.implicitHeight > 0 ? BrannockSpace.l : 0)
                ColumnLayout {
                    id: after
                    width: parent.width
                    anchors.bottom: parent.bottom
                    spacing: BrannockSpace.l
                    BrannockLoading {
                        objectName: "native-chat-search-loading"
                        visible: search.loading
                        text: (NativeLanguage.language, NativeLanguage.text("正在加载…"))
                    }
                    BrannockNotice {
                        objectName: "native-chat-search-failed"
                        visible: search.failed
                        isError: true
                        text: "读取失败，请重试。"
                    }
                    BrannockText {
                        objectName: "native-chat-search-empty"
                        visible: search.showsNoHits
                        role: "meta"
                        text: (NativeLanguage.language, NativeLanguage.text("没有匹配的消息"))
                    }
                    BrannockQuietButton {
                        objectName: "native-chat-search-earlier"
                        visible: search.showsEarlier
                        enabled: !search.loading
                        text: (NativeLanguage.language, NativeLanguage.text("更早"))
                        onClicked: search.earlier()
                    }
                }
            }
        }
    }
}
