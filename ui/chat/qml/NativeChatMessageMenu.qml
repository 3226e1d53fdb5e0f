import QtQuick
import QtQuick.Controls as C
import Kelwick.Design
import Kelwick.Chat

// The menu of a message's bubble, one for the whole log: "复制", "朗读"
// (the character's replies, when the application reads aloud) and "引用",
// each acting on the message's whole text.
C.Menu {
    id: menu
    property var row: ({})
    property NativeChatPageState page
    objectName: "native-chat-menu"

    function openFor(messageRow) {
        row = messageRow
        popup()
    }

    background: BrannockShape {
        implicitWidth: 160
        implicitHeight: 36
        radius: BrannockRadius.control
        fillColor: BrannockTheme.surface
        strokeWidth: 1
        strokeColor: BrannockTheme.border
    }
    C.MenuItem {
        objectName: "native-chat-copy"
        text: (NativeLanguage.language, NativeLanguage.text("复制"))
        font: BrannockType.body
        onTriggered: NativeClipboard.copy(menu.row.text || "")
    }
    C.MenuItem {
        objectName: "native-chat-read-aloud"
        visible: !!menu.row.offersReadAloud
        height: visible ? implicitHeight : 0
        text: (NativeLanguage.language, NativeLanguage.text("朗读"))
        font: BrannockType.body
        onTriggered: menu.page.readAloud(menu.row.text || "")
    }
    C.MenuItem {
        objectName: "native-chat-quote"
        text: (NativeLanguage.language, NativeLanguage.text("引用"))
        font: BrannockType.body
        onTriggered: menu.page.quote(menu.row.text || "")
    }
}
