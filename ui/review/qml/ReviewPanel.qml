import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The framed panel of every section of the review page: a titled section
// on the surface colour inside a continuous-corner outline.
Item {
    id: panel
    property string title
    default property alias content: column.data
    Layout.fillWidth: true
    implicitWidth: section.implicitWidth + 2 * BrannockSpace.l
    implicitHeight: section.implicitHeight + 2 * BrannockSpace.l

    ReviewPanelFrame {
        anchors.fill: parent
        radius: BrannockRadius.container
        fillColor: BrannockTheme.surface
        strokeColor: BrannockTheme.border
        strokeWidth: 1
    }
    BrannockSection {
        id: section
        anchors.fill: parent
        anchors.margins: BrannockSpace.l
        title: panel.title
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            spacing: BrannockSpace.s
        }
    }
}
