import QtQuick
import Kelwick.Design

// Text in one of the type roles: the role's font and colour together.
Text {
    property string role: "body"
    font: role === "title" ? BrannockType.title
        : role === "heading" ? BrannockType.heading
        : role === "label" ? BrannockType.label
        : role === "meta" ? BrannockType.meta
        : BrannockType.body
    color: role === "label" || role === "meta" ? BrannockTheme.secondary : BrannockTheme.ink
    textFormat: Text.PlainText
}
