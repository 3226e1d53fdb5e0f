import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.FirstRun

// "我有 1.3.5 的资料" under the pairing request: a switch drawn as a link,
// strong in the action colour while on. While on, a newly bound backend
// gets the import offered instead of an empty profile.
BrannockQuietButton {
    id: link
    objectName: "native-first-run-legacy-link"
    property QtObject connection
    Layout.alignment: Qt.AlignHCenter
    enabled: connection.legacyLinkEnabled
    checkable: false
    text: connection.host ? (connection.host.language, connection.host.text("我有 1.3.5 的资料")) : ""
    font.pixelSize: 13
    font.weight: connection.wantsImport ? Font.DemiBold : Font.Normal
    Accessible.checkable: true
    Accessible.checked: connection.wantsImport
    Accessible.selected: connection.wantsImport
    contentItem: Text {
        text: link.text
        font: link.font
        color: link.connection.wantsImport ? BrannockTheme.action : BrannockTheme.secondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    onClicked: connection.toggleWantsImport()
}
