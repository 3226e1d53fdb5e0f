import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The detail layer's place until the detail stack comes: a surface that
// takes clicks (counted) and a button back.
WorkbenchPage {
    id: detail
    objectName: "native-detail-placeholder"
    property int clicks: 0
    color: BrannockTheme.surface
    MouseArea {
        anchors.fill: parent
        onClicked: detail.clicks++
    }
    BrannockQuietButton {
        objectName: "native-detail-back"
        x: BrannockSpace.s
        y: BrannockSpace.s
        text: workbenchModel.language, workbenchModel.text("返回")
        onClicked: workbenchModel.closeDetail()
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        y: 52
        height: 1
        color: BrannockTheme.border
    }
}
