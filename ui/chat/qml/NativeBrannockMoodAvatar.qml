import QtQuick
import Kelwick.Design

// The character's round head: the picture the page chose for a mood on the
// inset colour, inside a circle with a one-pixel ring; a drawn symbol when
// no picture could be read.
Item {
    id: avatar
    // An image source, empty for the symbol.
    property string source
    property bool userAway: false
    property real size: 40
    implicitWidth: size
    implicitHeight: size
    opacity: userAway ? 0.6 : 1.0
    Accessible.ignored: true

    BrannockShape {
        anchors.fill: parent
        capsule: true
        fillColor: BrannockTheme.inset
    }
    // The provider hands the picture already cut to a circle.
    Image {
        anchors.fill: parent
        visible: avatar.source !== ""
        source: avatar.source
        sourceSize: Qt.size(avatar.size * 2, avatar.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    BrannockSymbol {
        anchors.centerIn: parent
        visible: avatar.source === ""
        name: "person.crop.circle"
        size: avatar.size * 0.75
        color: BrannockTheme.secondary
    }
    BrannockShape {
        anchors.fill: parent
        capsule: true
        strokeWidth: 1 / Math.max(1, Screen.devicePixelRatio)
        strokeColor: BrannockTheme.border
    }
}
