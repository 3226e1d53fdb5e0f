import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A settings row with a switch: the title in ink and an optional detail,
// and a click anywhere on the row flips `checked`.
BrannockSwitchToggle {
    id: toggle
    property string title
    property string detail
    Accessible.name: title

    Text {
        text: toggle.title
        font: BrannockType.body
        color: BrannockTheme.ink
        textFormat: Text.PlainText
    }
    BrannockText {
        Layout.fillWidth: true
        visible: BrannockRules.showsDetail(toggle.detail)
        role: "meta"
        text: toggle.detail
        wrapMode: Text.Wrap
    }
}
