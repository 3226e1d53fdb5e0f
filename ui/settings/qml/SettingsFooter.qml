import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The explanation under a settings section's rows, with one look in every
// pane: meta type in the secondary colour, every line aligned to the leading
// edge, spanning the section's whole width less 10 points on each side (a
// short text never shrinks it to its own width).
//
// The shapes the panes give it:
//   text                      one paragraph
//   leadingText, text         an optional line above the paragraph
//   text, trailingText        an optional line below it, with its own line
//                             limit (trailingLineLimit, 0 for none)
//   text, actionText          the paragraph with a button at the trailing
//                             edge; pressing it emits action()
// An optional text that is empty leaves no line. Anything else placed in the
// footer goes below the texts and takes the footer's font and color by
// binding to them.
ColumnLayout {
    id: footer
    property string text
    property string leadingText
    property string trailingText
    property int trailingLineLimit: 0
    property string actionText
    property string actionObjectName
    property bool actionEnabled: true
    readonly property font font: BrannockType.meta
    readonly property color color: BrannockTheme.secondary
    default property alias extra: more.data
    signal action()

    Layout.fillWidth: true
    Layout.leftMargin: 10
    Layout.rightMargin: 10
    spacing: BrannockSpace.xs

    component Line: Text {
        Layout.fillWidth: true
        font: footer.font
        color: footer.color
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    Line {
        visible: footer.leadingText !== ""
        text: footer.leadingText
    }
    RowLayout {
        Layout.fillWidth: true
        visible: footer.text !== "" || footer.actionText !== ""
        spacing: BrannockSpace.m
        Line {
            objectName: footer.objectName !== "" ? footer.objectName + "-text" : ""
            visible: footer.text !== ""
            text: footer.text
        }
        Item {
            visible: footer.text === "" && footer.actionText !== ""
            Layout.fillWidth: true
        }
        BrannockActionButton {
            objectName: footer.actionObjectName
            visible: footer.actionText !== ""
            size: "small"
            enabled: footer.actionEnabled
            text: footer.actionText
            onClicked: footer.action()
        }
    }
    Line {
        visible: footer.trailingText !== ""
        text: footer.trailingText
        maximumLineCount: footer.trailingLineLimit > 0 ? footer.trailingLineLimit : 2147483647
        elide: footer.trailingLineLimit > 0 ? Text.ElideRight : Text.ElideNone
    }
    ColumnLayout {
        id: more
        visible: children.length > 0
        Layout.fillWidth: true
        spacing: BrannockSpace.xs
    }
}
