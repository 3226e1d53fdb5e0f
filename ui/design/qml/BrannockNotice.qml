import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// An inline message in the interface language: information on the tint,
// or an error on the attention colour. Long text wraps; the icon stays at
// the top.
Item {
    id: notice
    property string text
    property bool isError: false
    readonly property color foreground: isError ? BrannockTheme.warning : BrannockTheme.secondary
    Layout.fillWidth: true
    implicitWidth: row.implicitWidth + 2 * BrannockSpace.m
    implicitHeight: row.implicitHeight + 2 * BrannockSpace.m

    BrannockShape {
        anchors.fill: parent
        radius: BrannockRadius.control
        fillColor: notice.isError ? BrannockTheme.attention : BrannockTheme.tint
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: BrannockSpace.m
        spacing: BrannockSpace.s
        BrannockSymbol {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            name: notice.isError ? "exclamationmark.circle" : "info.circle"
            size: 14
            color: notice.foreground
        }
        Text {
            id: message
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: (NativeLanguage.language, NativeLanguage.text(notice.text))
            font: BrannockType.body
            color: notice.foreground
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            // A new text fades in; the first one is simply there.
            property bool shown: false
            Component.onCompleted: shown = true
            onTextChanged: if (shown && !NativeMotion.reduceMotion) fade.restart()
            NumberAnimation {
                id: fade
                target: message
                property: "opacity"
                from: 0
                to: 1
                duration: NativeMotion.duration(NativeMotion.Control)
                easing.type: Easing.Bezier
                easing.bezierCurve: NativeMotion.bezier
            }
        }
    }
}
