import QtQuick
import Kelwick.Design

// Copies `copyText` to the clipboard and then says so, until the text to
// copy changes.
BrannockQuietButton {
    id: control
    property string title
    property string copyText
    // The last press wrote the text and the clipboard read it back.
    property bool copied: false

    text: BrannockRules.copyLabel(title, copied, NativeLanguage.language)
    onCopyTextChanged: copied = false
    onClicked: copied = NativeClipboard.copy(copyText)
}
