import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A received JSON value as read-only indented text, selectable so that it
// can be copied.
TextEdit {
    Layout.fillWidth: true
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.WrapAnywhere
    textFormat: TextEdit.PlainText
    font.family: "DejaVu Sans Mono"
    font.pixelSize: BrannockType.meta.pixelSize
    color: BrannockTheme.ink
    selectionColor: BrannockTheme.tint
    selectedTextColor: BrannockTheme.ink
}
