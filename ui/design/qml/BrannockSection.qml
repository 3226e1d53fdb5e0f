import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A titled block of a page: an accent bar, the title, an optional detail
// and an optional trailing text or button, then the content. The detail
// and the trailing text count to their new values as they change.
ColumnLayout {
    id: section
    property string title
    property string detail
    property string trailing
    // A function without arguments; with it the trailing text is a button.
    property var trailingAction: null
    default property alias content: body.data
    spacing: BrannockSpace.m
    Layout.fillWidth: true

    RowLayout {
        Layout.fillWidth: true
        Layout.minimumHeight: 32
        spacing: BrannockSpace.s
        BrannockShape {
            objectName: "accentBar"
            implicitWidth: 3
            implicitHeight: 32
            radius: 2
            fillColor: BrannockTheme.teal
        }
        BrannockText {
            role: "heading"
            text: section.title
        }
        BrannockNumericText {
            objectName: "detail"
            visible: section.detail !== ""
            role: "meta"
            text: section.detail
        }
        Item { Layout.fillWidth: true }
        BrannockQuietButton {
            objectName: "trailingButton"
            visible: section.trailing !== "" && !!section.trailingAction
            text: section.trailing
            font: BrannockType.meta
            onClicked: section.trailingAction()
        }
        // Monospaced digits: the faces of the type scale (Noto Sans, and
        // Noto Sans CJK in its stead) draw every digit on one advance, so
        // the figures keep their places as they count.
        BrannockNumericText {
            objectName: "trailingText"
            visible: section.trailing !== "" && !section.trailingAction
            role: "meta"
            text: section.trailing
        }
    }
    ColumnLayout {
        id: body
        Layout.fillWidth: true
        spacing: BrannockSpace.m
    }
}
