import QtQuick
import Kelwick.Design

// A bubble's text: read-only and selectable. Text with a link is rich text
// (`html`: the page's escaped text with its links marked) whose links the
// page opens; text without one is shown as it stands (`plain`), which
// spares building and parsing markup for most rows.
TextEdit {
    id: text
    property string html
    property string plain
    property bool rich: false
    property real maxWidth: 0
    // The width the text takes unwrapped (a text edit's implicit width is
    // that, whatever its width), within the bubble's room.
    width: Math.min(maxWidth, Math.ceil(implicitWidth) + 1)
    textFormat: rich ? TextEdit.RichText : TextEdit.PlainText
    text: rich ? html : plain
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    activeFocusOnPress: false
    persistentSelection: false
    signal link(string url)
    onLinkActivated: link => text.link(link)
    HoverHandler {
        enabled: text.rich && text.hoveredLink !== ""
        cursorShape: Qt.PointingHandCursor
    }
}
