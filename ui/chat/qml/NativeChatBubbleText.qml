import QtQuick
import Kelwick.Design

// A bubble's text: read-only, selectable rich text whose links the page
// opens. `html` is the page's escaped text with its links marked.
TextEdit {
    id: text
    property string html
    property real maxWidth: 0
    // The width the text takes unwrapped (a text edit's implicit width is
    // that, whatever its width), within the bubble's room.
    width: Math.min(maxWidth, Math.ceil(implicitWidth) + 1)
    textFormat: TextEdit.RichText
    text: html
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    activeFocusOnPress: false
    persistentSelection: false
    signal link(string url)
    onLinkActivated: link => text.link(link)
    HoverHandler {
        enabled: text.hoveredLink !== ""
        cursorShape: Qt.PointingHandCursor
    }
}
