import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A titled group of settings: a small caption above a card of rows.
ColumnLayout {
    id: group
    property string title
    default property alias rows: card.content
    spacing: BrannockSpace.m
    Layout.fillWidth: true

    BrannockText {
        Layout.leftMargin: BrannockSpace.xs
        role: "label"
        text: group.title
    }
    BrannockCard {
        id: card
        spacing: BrannockSpace.s
    }
}
