import QtQuick
import Kelwick.Design

// The home page's place until the home page comes: it counts the clicks it
// takes, so a test sees whether a click reached it.
WorkbenchPlaceholder {
    id: home
    objectName: "native-home-placeholder"
    property int clicks: 0
    title: workbenchModel.language, workbenchModel.text("手头的事")
    MouseArea {
        anchors.fill: parent
        onClicked: home.clicks++
    }
}
