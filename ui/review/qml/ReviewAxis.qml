import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The hour labels under the charts, each an equal share of the row.
RowLayout {
    id: axis
    property var labels: []
    spacing: 0
    Repeater {
        model: axis.labels
        delegate: BrannockText {
            required property string modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            role: "meta"
            horizontalAlignment: Text.AlignHCenter
            text: modelData
        }
    }
}
